/*
 * Connects a transform's pins through allocators whose samples are Direct3D surfaces. The input
 * pin offers one over the filter's device; the output pin prefers a downstream Direct3D allocator
 * and otherwise makes its own. An allocator that keeps a media type is told the type as the
 * connection completes and loses it when the connection breaks. If no Direct3D allocator can be
 * made, the base class's choice applies.
 */
#include "Direct3D/CDirect3DTransformPins.h"

#include <MediaRuntime/CDirect3DAllocator.h>

#include <new>


namespace {

// Gives the allocator the connection type when it keeps one (null clears it).
HRESULT PassType(IMemAllocator* allocator, const CMediaType* type) {
  if (!allocator) return S_OK;
  IImageAllocator* image = nullptr;
  // An allocator without this interface counts as success, so plain memory allocators do not fail
  // the connection.
  if (FAILED(allocator->QueryInterface(IID_IImageAllocator, reinterpret_cast<void**>(&image)))) return S_OK;
  HRESULT hr = image->SetMediaType(const_cast<CMediaType*>(type));
  image->Release();
  return hr;
}

// A Direct3D allocator over the filter's device with the pin's type; null when none can be made.
IMemAllocator* MakeAllocator(CDirect3DTransformSite* site, const CMediaType& type) {
  HRESULT hr = S_OK;
  CDirect3DAllocator* allocator = new (std::nothrow) CDirect3DAllocator(TEXT("Direct3D transform allocator"), nullptr, &hr);
  if (!allocator) return nullptr;
  // Objects of the DirectShow base classes start with a count of 0. This makes it 1, the query
  // below 2, and the final release leaves 1, which belongs to the caller. On failure the release
  // destroys the object.
  allocator->NonDelegatingAddRef();
  if (FAILED(hr)) {
    allocator->NonDelegatingRelease();
    return nullptr;
  }
  IMemAllocator* face = nullptr;
  allocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&face));
  allocator->SetProvider(site->Provider());
  // The type may still be empty before the pin is connected; CompleteConnect passes it later.
  if (type.IsValid()) allocator->SetMediaType(const_cast<CMediaType*>(&type));
  allocator->NonDelegatingRelease();
  return face;
}

}  // namespace

CDirect3DInputPin::CDirect3DInputPin(CTransformFilter* filter, CDirect3DTransformSite* site, HRESULT* phr, LPCWSTR name)
    : CTransformInputPin(TEXT("Direct3D input"), filter, phr, name), m_site(site) {}

// The allocator is made on the first request and kept, so later calls return the same one. The
// caller gets a reference of its own and must release it.
STDMETHODIMP CDirect3DInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_pAllocator) m_pAllocator = MakeAllocator(m_site, m_mt);
  if (!m_pAllocator) return CTransformInputPin::GetAllocator(allocator);
  m_pAllocator->AddRef();
  *allocator = m_pAllocator;
  return S_OK;
}

HRESULT CDirect3DInputPin::CompleteConnect(IPin* pin) {
  // The allocator hears the type first, so its refusal ends the connection before the base class
  // acts on it.
  HRESULT hr = PassType(m_pAllocator, &m_mt);
  if (FAILED(hr)) return hr;
  return CTransformInputPin::CompleteConnect(pin);
}

HRESULT CDirect3DInputPin::BreakConnect() {
  PassType(m_pAllocator, nullptr);
  return CTransformInputPin::BreakConnect();
}

CDirect3DOutputPin::CDirect3DOutputPin(CTransformFilter* filter, CDirect3DTransformSite* site, HRESULT* phr,
                                       LPCWSTR name)
    : CTransformOutputPin(TEXT("Direct3D output"), filter, phr, name), m_site(site) {}

// On success the caller owns one reference to the returned allocator. A downstream allocator that
// fails the negotiation is released, and one of our own is tried with the same request.
HRESULT CDirect3DOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (!pin || !allocator) return E_POINTER;
  *allocator = nullptr;
  ALLOCATOR_PROPERTIES request{};
  pin->GetAllocatorRequirements(&request);
  // A pin without wishes leaves the zeroed request; 1 is the valid way to ask for no particular
  // alignment.
  if (request.cbAlign == 0) request.cbAlign = 1;

  IMemAllocator* downstream = nullptr;
  if (SUCCEEDED(pin->GetAllocator(&downstream)) && downstream) {
    IDirect3DAllocator* d3d = nullptr;
    if (SUCCEEDED(downstream->QueryInterface(IID_IDirect3DAllocator, reinterpret_cast<void**>(&d3d)))) {
      // The interface only tells what kind of allocator this is; downstream still holds its own
      // reference.
      d3d->Release();
      // Worked on as a copy, so a failed attempt leaves the request unchanged for our own
      // allocator.
      ALLOCATOR_PROPERTIES props = request;
      if (SUCCEEDED(DecideBufferSize(downstream, &props)) && SUCCEEDED(pin->NotifyAllocator(downstream, FALSE))) {
        m_site->SetUsingDownstreamAllocator(TRUE);
        *allocator = downstream;
        return S_OK;
      }
    }
    downstream->Release();
  }
  m_site->SetUsingDownstreamAllocator(FALSE);

  IMemAllocator* own = MakeAllocator(m_site, m_mt);
  if (!own) return CTransformOutputPin::DecideAllocator(pin, allocator);
  ALLOCATOR_PROPERTIES props = request;
  HRESULT hr = DecideBufferSize(own, &props);
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(own, FALSE);
  if (FAILED(hr)) {
    own->Release();
    return hr;
  }
  *allocator = own;
  return S_OK;
}

HRESULT CDirect3DOutputPin::CompleteConnect(IPin* pin) {
  // The base call below chooses the allocator through DecideAllocator, so on a first connection
  // there is none to tell yet; MakeAllocator has given ours the type by then.
  HRESULT hr = PassType(m_pAllocator, &m_mt);
  if (FAILED(hr)) return hr;
  return CTransformOutputPin::CompleteConnect(pin);
}

HRESULT CDirect3DOutputPin::BreakConnect() {
  // Cleared before the base call, which may release the allocator.
  PassType(m_pAllocator, nullptr);
  return CTransformOutputPin::BreakConnect();
}
