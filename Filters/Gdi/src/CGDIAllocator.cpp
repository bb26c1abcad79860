/*
 * Supplies media samples backed by DIB sections, all made for one RGB video type. The type must be
 * set first, because SetProperties derives the exact buffer size from it and Alloc builds each
 * sample from its format block. The type and the sample list are guarded by the allocator's lock.
 */
#include "GdiFilters/CGDIAllocator.h"

#include <DirectShow/BaseClasses/CMediaType.h>

#include <cstdlib>
#include <cstring>
#include <new>

CGDIAllocator::CGDIAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr)
    : CBaseAllocator(name, outer, phr, TRUE, FALSE) {}

CGDIAllocator::~CGDIAllocator() {
  // Decommitting here, and not in the base destructor, lets the call still reach this class's
  // Free.
  Decommit();
  if (m_type) DeleteMediaType(m_type);
}

STDMETHODIMP CGDIAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IImageAllocator) return GetInterface(static_cast<IImageAllocator*>(this), ppv);
  return CBaseAllocator::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CGDIAllocator::SetMediaType(AM_MEDIA_TYPE* type) {
  CAutoLock lock(&m_cs);
  // The old type goes before the new one is checked, so a refused type leaves the allocator with
  // none.
  if (m_type) DeleteMediaType(m_type);
  m_type = nullptr;
  if (!type) return S_OK;
  const bool rgb = type->subtype == MEDIASUBTYPE_RGB555 || type->subtype == MEDIASUBTYPE_RGB24 ||
                   type->subtype == MEDIASUBTYPE_RGB32 || type->subtype == MEDIASUBTYPE_ARGB32;
  if (type->majortype != MEDIATYPE_Video || !rgb || !type->pbFormat || type->cbFormat == 0)
    return VFW_E_TYPE_NOT_ACCEPTED;
  m_type = CreateMediaType(type);
  return m_type ? S_OK : E_OUTOFMEMORY;
}

// With no type set this succeeds and returns null; otherwise the caller must free the copy.
STDMETHODIMP CGDIAllocator::GetMediaType(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  CAutoLock lock(&m_cs);
  *type = m_type ? CreateMediaType(m_type) : nullptr;
  return S_OK;
}

STDMETHODIMP CGDIAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  ULONG size = 0;
  {
    CAutoLock lock(&m_cs);
    if (!m_type) return VFW_E_NOT_CONNECTED;
    if (const BITMAPINFOHEADER* h = McVideoBitmapHeader(m_type)) {
      size = h->biSizeImage;
      // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which round up to 4 words or
      // 16 bytes. The height is negative for top-down pictures, hence the absolute value.
      if (size == 0) size = ((ULONG(h->biWidth) * h->biBitCount + 31) / 32) * 4 * ULONG(std::abs(h->biHeight));
    }
  }
  if (static_cast<ULONG>(request->cbBuffer) < size || request->cbPrefix > 0) return E_INVALIDARG;
  ALLOCATOR_PROPERTIES exact = *request;
  // A larger request is cut to the picture size, as the buffer is the bitmap itself.
  exact.cbBuffer = static_cast<long>(size);
  return CBaseAllocator::SetProperties(&exact, actual);
}

HRESULT CGDIAllocator::Alloc() {
  CAutoLock lock(&m_cs);
  HRESULT hr = CBaseAllocator::Alloc();
  if (FAILED(hr)) return hr;
  if (!m_type) return VFW_E_NOT_CONNECTED;
  // The sample takes only the older header, so the newer one is converted into a local. Any other
  // format leaves the pointer null, and the sample's constructor then reports the failure.
  VIDEOINFOHEADER converted{};
  const VIDEOINFOHEADER* format = nullptr;
  if (m_type->formattype == FORMAT_VideoInfo && m_type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    format = reinterpret_cast<const VIDEOINFOHEADER*>(m_type->pbFormat);
  } else if (m_type->formattype == FORMAT_VideoInfo2 && m_type->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    const auto* v2 = reinterpret_cast<const VIDEOINFOHEADER2*>(m_type->pbFormat);
    converted.bmiHeader = v2->bmiHeader;
    converted.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    converted.AvgTimePerFrame = v2->AvgTimePerFrame;
    converted.dwBitRate = v2->dwBitRate;
    format = &converted;
  }
  while (m_lAllocated < m_lCount) {
    HRESULT created = S_OK;
    auto* sample = new (std::nothrow) CGDIMediaSample(TEXT("GDI media sample"), this, &created, format);
    if (!sample) return E_OUTOFMEMORY;
    if (FAILED(created)) {
      delete sample;
      return created;
    }
    m_lFree.Add(sample);
    // Counted one by one, so after a failure the count matches the samples already made.
    ++m_lAllocated;
  }
  return S_OK;
}

void CGDIAllocator::Free() {
  CAutoLock lock(&m_cs);
  while (CMediaSample* sample = m_lFree.RemoveHead()) delete sample;
  m_lAllocated = 0;
}

HRESULT CreateGDIAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  *allocator = nullptr;
  HRESULT hr = S_OK;
  auto* object = new (std::nothrow) CGDIAllocator(TEXT("GDI allocator"), nullptr, &hr);
  if (!object) return E_OUTOFMEMORY;
  // A temporary reference holds the object during the query. Releasing it leaves the caller's
  // reference, or destroys the object if the query failed.
  object->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = object->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
  object->NonDelegatingRelease();
  return hr;
}
