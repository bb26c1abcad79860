/*
 * Base for push sources whose samples are Direct3D surfaces. While connecting, the pin offers
 * downstream a Direct3D allocator, gives it the media type and a device provider if there is one,
 * and falls back to the base class's choice when none can be created. While streaming, FillBuffer
 * takes the surface out of the sample, has FillSurface draw on it and reverses the rows if the
 * connected type wants them bottom-up.
 */
#include <Sources/CDirect3DSourceFilter.h>

#include <MediaRuntime/CDirect3DAllocator.h>

#include <cstring>
#include <new>
#include <vector>

namespace {

// RGB rows go bottom-up when the height is positive; YUV rows always go top-down.
bool RowsBottomUp(const CMediaType& mt) {
  const BITMAPINFOHEADER* header = McVideoBitmapHeader(&mt);
  // An RGB type of height 480 counts as bottom-up and one of -480 does not. A YUV type carries a
  // FOURCC in biCompression and so fails the test whatever its sign.
  return header && header->biHeight > 0 && (header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS);
}

// The surface holds the picture top row first; this turns it bottom row first.
HRESULT ReverseRows(IDirect3DSurface9* surface) {
  D3DSURFACE_DESC desc{};
  HRESULT hr = surface->GetDesc(&desc);
  if (FAILED(hr)) return hr;
  D3DLOCKED_RECT locked{};
  hr = surface->LockRect(&locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  // The spare row needs the size of the pitch, while the row addresses below keep its sign.
  const size_t pitch = size_t(locked.Pitch < 0 ? -locked.Pitch : locked.Pitch);
  BYTE* bits = static_cast<BYTE*>(locked.pBits);
  std::vector<BYTE> spare(pitch);
  // Swaps rows from both ends inwards: six rows swap 0 with 5, 1 with 4 and 2 with 3, and an odd
  // count leaves the middle row alone. The check for zero keeps the unsigned bottom from wrapping
  // round.
  for (UINT top = 0, bottom = desc.Height ? desc.Height - 1 : 0; top < bottom; ++top, --bottom) {
    BYTE* upper = bits + ptrdiff_t(top) * locked.Pitch;
    BYTE* lower = bits + ptrdiff_t(bottom) * locked.Pitch;
    std::memcpy(spare.data(), upper, pitch);
    std::memcpy(upper, lower, pitch);
    std::memcpy(lower, spare.data(), pitch);
  }
  return surface->UnlockRect();
}

}  // namespace

CDirect3DSourcePin::CDirect3DSourcePin(LPCTSTR objectName, HRESULT* phr, CBasePushSourceFilter* filter,
                                       LPCWSTR name, int pinId)
    : CBaseSourcePin(objectName, phr, filter, name, pinId) {}

// The base class goes first so that m_mt holds the new type when the allocator gets it. An
// allocator without IImageAllocator makes the change fail here, whereas BreakConnect and
// CompleteConnect pass over it.
HRESULT CDirect3DSourcePin::SetMediaType(const CMediaType* type) {
  HRESULT hr = CBaseSourcePin::SetMediaType(type);
  if (FAILED(hr)) return hr;
  if (m_pAllocator) {
    IImageAllocator* image = nullptr;
    hr = m_pAllocator->QueryInterface(IID_IImageAllocator, reinterpret_cast<void**>(&image));
    if (FAILED(hr)) return hr;
    image->SetMediaType(&m_mt);
    image->Release();
  }
  return hr;
}

HRESULT CDirect3DSourcePin::BreakConnect() {
  if (m_pAllocator) {
    IImageAllocator* image = nullptr;
    if (SUCCEEDED(m_pAllocator->QueryInterface(IID_IImageAllocator, reinterpret_cast<void**>(&image)))) {
      image->SetMediaType(nullptr);
      image->Release();
    }
  }
  return CBaseSourcePin::BreakConnect();
}

// Brings an allocator the pin already holds up to the new type; one chosen in DecideAllocator gets
// its type there.
HRESULT CDirect3DSourcePin::CompleteConnect(IPin* receivePin) {
  if (m_pAllocator) {
    IImageAllocator* image = nullptr;
    if (SUCCEEDED(m_pAllocator->QueryInterface(IID_IImageAllocator, reinterpret_cast<void**>(&image)))) {
      image->SetMediaType(&m_mt);
      image->Release();
    }
  }
  return CBaseSourcePin::CompleteConnect(receivePin);
}

// Only a failure to create the Direct3D allocator leads to the base class's choice; later failures
// go back to the caller. On success the reference held in made passes to the caller, on failure it
// is released here.
HRESULT CDirect3DSourcePin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (!pin || !allocator) return E_POINTER;
  *allocator = nullptr;
  IMemAllocator* made = nullptr;
  if (FAILED(CreateDirect3DAllocator(&made)) || !made) {
    SafeRelease(made);
    return CBaseSourcePin::DecideAllocator(pin, allocator);
  }
  ALLOCATOR_PROPERTIES props{};
  pin->GetAllocatorRequirements(&props);
  // An input pin with no requirements leaves the zeroed properties as they are, and an alignment
  // must be at least 1.
  if (props.cbAlign == 0) props.cbAlign = 1;

  IDirect3DAllocator* d3dAllocator = nullptr;
  HRESULT hr = made->QueryInterface(IID_IDirect3DAllocator, reinterpret_cast<void**>(&d3dAllocator));
  if (SUCCEEDED(hr)) {
    hr = d3dAllocator->SetMediaType(&m_mt);
    if (SUCCEEDED(hr)) {
      IDirect3DProvider* provider = nullptr;
      // The provider is optional. Asking through GetOwner lets an aggregating outer object answer
      // for the filter.
      if (SUCCEEDED(m_pFilter->GetOwner()->QueryInterface(IID_IDirect3DProvider, reinterpret_cast<void**>(&provider)))) {
        d3dAllocator->SetProvider(provider);
        provider->Release();
      }
    }
    d3dAllocator->Release();
  }
  if (SUCCEEDED(hr)) hr = DecideBufferSize(made, &props);
  // TRUE tells the input pin that it must treat the samples as read-only.
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(made, TRUE);
  if (FAILED(hr)) {
    made->Release();
    return hr;
  }
  *allocator = made;
  return S_OK;
}

CDirect3DSourceFilter::CDirect3DSourceFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr)
    : CBasePushSourceFilter(name, outer, clsid, phr), CDirect3DProvider(GetOwner()) {}

CDirect3DSourceFilter::~CDirect3DSourceFilter() = default;

STDMETHODIMP CDirect3DSourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  HRESULT hr = CBasePushSourceFilter::NonDelegatingQueryInterface(riid, ppv);
  // Only E_NOINTERFACE moves on to the provider; success and other errors, such as a null pointer,
  // are final.
  if (hr != E_NOINTERFACE) return hr;
  return QueryProvider(riid, ppv);
}

HRESULT CDirect3DSourceFilter::CreatePins() {
  CBaseSourcePin* pin = nullptr;
  HRESULT hr = AddOutputPin(L"Out", 1, &pin);
  if (FAILED(hr)) return hr;
  return pin ? S_OK : E_OUTOFMEMORY;
}

CBaseSourcePin* CDirect3DSourceFilter::CreatePin(LPCWSTR name, int pinId, HRESULT* phr) {
  return new (std::nothrow) CDirect3DSourcePin(nullptr, phr, this, name, pinId);
}

// Tries a single buffer first and returns to the caller's count only if that is refused: a request
// for 3 is tried with 1, then with 3. The alignment stays 1 both times.
HRESULT CDirect3DSourceFilter::DecideBufferSize(CBaseSourcePin* pin, IMemAllocator* allocator,
                                                ALLOCATOR_PROPERTIES* request) {
  if (!request) return E_POINTER;
  const LONG callerBuffers = request->cBuffers;
  request->cbAlign = 1;
  request->cBuffers = 1;
  HRESULT hr = CBasePushSourceFilter::DecideBufferSize(pin, allocator, request);
  if (FAILED(hr)) {
    request->cBuffers = callerBuffers;
    hr = CBasePushSourceFilter::DecideBufferSize(pin, allocator, request);
  }
  return hr;
}

HRESULT CDirect3DSourceFilter::FillBuffer(CBaseSourcePin* pin, IMediaSample* sample) {
  IDirect3DMediaSample* d3dSample = nullptr;
  HRESULT hr = sample->QueryInterface(IID_IDirect3DMediaSample, reinterpret_cast<void**>(&d3dSample));
  if (FAILED(hr)) return hr;
  IDirect3DSurface9* surface = nullptr;
  hr = d3dSample->GetSurface(&surface);
  d3dSample->Release();
  if (FAILED(hr)) return hr;

  sample->SetActualDataLength(sample->GetSize());
  sample->SetSyncPoint(TRUE);
  if (pin->GetExternalSync()) {
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    const CMediaType& mt = pin->CurrentMediaType();
    if (mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
      // With external sync the start time is kept and the stop is derived from it: start 1000000
      // and a frame time of 400000 give 1400000.
      stop = start + reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
    }
    sample->SetTime(&start, &stop);
  }
  hr = FillSurface(surface);
  // Tests for S_OK because S_FALSE also counts as success but is passed on with the surface left
  // as it is.
  if (hr == S_OK && RowsBottomUp(pin->CurrentMediaType())) hr = ReverseRows(surface);
  surface->Release();
  return hr;
}
