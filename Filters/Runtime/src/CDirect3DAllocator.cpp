/*
 * Hands out media samples whose memory is a Direct3D surface instead of a plain heap block. A
 * caller sets a provider and an accepted video type, then agrees the properties; Alloc reads
 * width, height and format from that type and wraps a new surface in each sample until the agreed
 * count is reached. Free deletes the samples on the free list. The media type copy and the
 * provider reference are owned here, and their setters work under m_cs.
 */
#include <MediaRuntime/CDirect3DAllocator.h>

#include <DirectShow/BaseClasses/CMediaType.h>
#include <MediaRuntime/Direct3DFormats.h>

#include <cstdlib>
#include <new>

namespace {

bool IsAcceptedSubtype(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32 ||
         subtype == MEDIASUBTYPE_ARGB32 || subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY ||
         subtype == MEDIASUBTYPE_YV12 || subtype == MEDIASUBTYPE_NV12;
}

}  // namespace

CDirect3DAllocator::CDirect3DAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr)
    : CBaseAllocator(name, outer, phr, TRUE, FALSE), m_mediaType(nullptr), m_provider(nullptr) {}

CDirect3DAllocator::~CDirect3DAllocator() {
  // Must happen here: once the base destructor runs, this class's Free can no longer be reached.
  if (m_lAllocated > 0) Free();
  if (m_provider) m_provider->Release();
  m_provider = nullptr;
  if (m_mediaType) DeleteMediaType(m_mediaType);
  m_mediaType = nullptr;
}

STDMETHODIMP CDirect3DAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IImageAllocator || riid == IID_IDirect3DAllocator)
    return GetInterface(static_cast<IDirect3DAllocator*>(this), ppv);
  return CBaseAllocator::NonDelegatingQueryInterface(riid, ppv);
}

// Needs the media type first, since the smallest buffer comes from it. When biSizeImage is 0 the
// size is computed: 640 x 480 at 32 bits gives 1,228,800 bytes, and a smaller cbBuffer is refused.
// A prefix is refused as well, because samples point straight at surface memory.
STDMETHODIMP CDirect3DAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  if (!pRequest) return E_POINTER;
  LONG minimum = 0;
  {
    CAutoLock lock(&m_cs);
    if (!m_mediaType) return VFW_E_NOT_CONNECTED;
    if (const BITMAPINFOHEADER* bmi = McVideoBitmapHeader(m_mediaType))
      minimum = bmi->biSizeImage ? static_cast<LONG>(bmi->biSizeImage) : static_cast<LONG>(GetBitmapSize(bmi));
  }
  if (pRequest->cbBuffer < minimum || pRequest->cbPrefix > 0) return E_INVALIDARG;
  return CBaseAllocator::SetProperties(pRequest, pActual);
}

// The old type goes before the new one is checked, so a refused type leaves the allocator with
// none. Null just clears it.
STDMETHODIMP CDirect3DAllocator::SetMediaType(AM_MEDIA_TYPE* pmt) {
  CAutoLock lock(&m_cs);
  if (m_mediaType) DeleteMediaType(m_mediaType);
  m_mediaType = nullptr;
  if (!pmt) return S_OK;
  if (pmt->majortype != MEDIATYPE_Video || !IsAcceptedSubtype(pmt->subtype) || !pmt->pbFormat || !pmt->cbFormat)
    return VFW_E_TYPE_NOT_ACCEPTED;
  m_mediaType = CreateMediaType(pmt);
  return m_mediaType ? S_OK : E_OUTOFMEMORY;
}

// The caller receives its own copy to free, or S_OK with null when no type is set.
STDMETHODIMP CDirect3DAllocator::GetMediaType(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  CAutoLock lock(&m_cs);
  *ppmt = m_mediaType ? CreateMediaType(m_mediaType) : nullptr;
  return S_OK;
}

STDMETHODIMP CDirect3DAllocator::SetProvider(IDirect3DProvider* pProvider) {
  CAutoLock lock(&m_cs);
  // Without this test, setting the same provider again could release its last reference before the
  // AddRef.
  if (pProvider == m_provider) return S_OK;
  if (m_provider) m_provider->Release();
  m_provider = pProvider;
  if (m_provider) m_provider->AddRef();
  return S_OK;
}

HRESULT CDirect3DAllocator::Alloc() {
  CAutoLock lock(&m_cs);
  if (!m_provider) return E_FAIL;
  HRESULT hr = CBaseAllocator::Alloc();
  if (FAILED(hr)) return hr;
  if (!m_mediaType) return VFW_E_NOT_CONNECTED;
  // A VIDEOINFOHEADER2 is read through a VIDEOINFOHEADER with the same bitmap header.
  VIDEOINFOHEADER info{};
  if (m_mediaType->formattype == FORMAT_VideoInfo && m_mediaType->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    info = *reinterpret_cast<const VIDEOINFOHEADER*>(m_mediaType->pbFormat);
  } else if (m_mediaType->formattype == FORMAT_VideoInfo2 && m_mediaType->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    const auto* v2 = reinterpret_cast<const VIDEOINFOHEADER2*>(m_mediaType->pbFormat);
    info.bmiHeader = v2->bmiHeader;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.AvgTimePerFrame = v2->AvgTimePerFrame;
    info.dwBitRate = v2->dwBitRate;
  } else {
    return VFW_E_INVALIDMEDIATYPE;
  }
  const D3DFORMAT format = D3DFormatFromVideoInfo(&info);
  const UINT width = static_cast<UINT>(info.bmiHeader.biWidth);
  // Top-down bitmaps carry a negative height, so -480 becomes 480 rows.
  const UINT height = static_cast<UINT>(std::abs(info.bmiHeader.biHeight));
  const D3DPOOL pool = m_provider->GetDefaultPool();
  hr = S_OK;
  while (m_lAllocated < m_lCount) {
    IDirect3DSurface9* surface = nullptr;
    hr = m_provider->CreateOffscreenSurface(width, height, format, pool, &surface);
    // The texture-backed route is the second choice when no plain surface can be made.
    if (FAILED(hr) || !surface) hr = m_provider->CreateSurface(width, height, 1, 0, format, pool, &surface);
    // Samples already made stay listed and counted after an early return, so Free still deletes
    // them.
    if (FAILED(hr) || !surface) return FAILED(hr) ? hr : E_FAIL;
    HRESULT created = S_OK;
    auto* sample = new (std::nothrow) CDirect3DMediaSample(L"Direct3D media sample", this, &created, surface);
    // The sample took its own reference in its constructor; if it could not be allocated, this
    // gives the surface up.
    surface->Release();
    if (!sample) return E_OUTOFMEMORY;
    if (FAILED(created)) {
      delete sample;
      return created;
    }
    m_lFree.Add(sample);
    ++m_lAllocated;
  }
  return hr;
}

void CDirect3DAllocator::Free() {
  CAutoLock lock(&m_cs);
  while (CMediaSample* sample = m_lFree.RemoveHead()) delete sample;
  m_lAllocated = 0;
}

HRESULT CreateDirect3DAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  *ppAllocator = nullptr;
  HRESULT hr = S_OK;
  auto* allocator = new (std::nothrow) CDirect3DAllocator(L"Direct3D allocator", nullptr, &hr);
  if (!allocator) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete allocator;
    return hr;
  }
  // This query takes the reference the caller receives. When it fails nobody holds one, so the
  // object is deleted directly.
  hr = allocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(ppAllocator));
  if (FAILED(hr)) delete allocator;
  return hr;
}
