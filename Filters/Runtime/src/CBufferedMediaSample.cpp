/*
 * Keeps a private copy of a media sample's bytes, flags, times and parameter, independent of the
 * source sample's own buffer. CopyFrom fills the object from a source through Allocate, which
 * starts with Clear; the getters and setters then work on the stored fields alone. The block comes
 * from CoTaskMemAlloc and belongs to the object until Clear frees it. The data length stays
 * between 0 and the buffer size.
 */
#include <MediaRuntime/CBufferedMediaSample.h>

#include <Com/Com.h>
#include <Win32/Windows.h>

#include <cstring>

// The reference count starts at 0, so the creator must call AddRef before passing the object to
// code that may Release it.
CBufferedMediaSample::CBufferedMediaSample(LONG size, LONG_PTR param)
    : m_buffer(nullptr), m_param(param), m_refCount(0) {
  Allocate(size);
}

CBufferedMediaSample::CBufferedMediaSample(IMediaSample* source, LONG_PTR param)
    : m_buffer(nullptr), m_param(param), m_refCount(0) {
  // Gives the size, flags and times a value first, because CopyFrom returns at once on a null
  // source and would leave them unset.
  Clear();
  CopyFrom(source);
}

CBufferedMediaSample::~CBufferedMediaSample() { Clear(); }

// m_param and the reference count are left alone, so a cleared sample keeps its parameter.
void CBufferedMediaSample::Clear() {
  if (m_buffer) CoTaskMemFree(m_buffer);
  m_buffer = nullptr;
  m_size = m_length = 0;
  m_discontinuity = m_preroll = m_syncPoint = FALSE;
  m_start = m_stop = m_mediaStart = m_mediaStop = 0;
}

void CBufferedMediaSample::Allocate(LONG size) {
  Clear();
  if (size <= 0) return;
  // Widening before the + 1 keeps the largest LONG from overflowing. The spare byte is not counted
  // in m_size.
  m_buffer = static_cast<BYTE*>(CoTaskMemAlloc(static_cast<SIZE_T>(size) + 1));
  // After a failed allocation m_size stays 0, which makes CopyFrom cut the length to 0 and skip
  // the memcpy.
  if (m_buffer) m_size = size;
}

HRESULT CBufferedMediaSample::CopyFrom(IMediaSample* source) {
  if (!source) return E_POINTER;
  BYTE* data = nullptr;
  HRESULT hr = source->GetPointer(&data);
  if (FAILED(hr)) {
    Clear();
    return hr;
  }
  Allocate(source->GetSize());
  LONG length = source->GetActualDataLength();
  // Never more than the copy's buffer holds.
  if (length < 0) length = 0;
  if (length > m_size) length = m_size;
  m_length = length;
  if (length && data) std::memcpy(m_buffer, data, static_cast<size_t>(length));
  // Comparing with S_FALSE means an error code from the source also counts as set, here and for
  // the next two flags.
  m_syncPoint = source->IsSyncPoint() != S_FALSE;
  m_preroll = source->IsPreroll() != S_FALSE;
  m_discontinuity = source->IsDiscontinuity() != S_FALSE;
  REFERENCE_TIME start = 0, stop = 0;
  hr = source->GetTime(&start, &stop);
  if (FAILED(hr)) {
    start = stop = 0;
  } else if (hr == VFW_S_NO_STOP_TIME) {
    stop = start;
  }
  m_start = start;
  m_stop = stop;
  LONGLONG mediaStart = 0, mediaStop = 0;
  if (FAILED(source->GetMediaTime(&mediaStart, &mediaStop))) mediaStart = mediaStop = 0;
  m_mediaStart = mediaStart;
  m_mediaStop = mediaStop;
  ISampleParam* param = nullptr;
  // The source's own parameter replaces the one given to the constructor; a source without
  // ISampleParam leaves it as it was.
  if (SUCCEEDED(source->QueryInterface(IID_ISampleParam, reinterpret_cast<void**>(&param))) && param) {
    m_param = param->GetParam();
    param->Release();
  }
  return S_OK;
}

STDMETHODIMP CBufferedMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSample || riid == IID_ISampleParam || riid == IID_IUnknown) {
    *ppv = static_cast<ISampleParam*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CBufferedMediaSample::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refCount)); }

STDMETHODIMP_(ULONG) CBufferedMediaSample::Release() {
  const LONG count = InterlockedDecrement(&m_refCount);
  if (count <= 0) {
    delete this;
    return 0;
  }
  return static_cast<ULONG>(count);
}

STDMETHODIMP CBufferedMediaSample::GetPointer(BYTE** ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = m_buffer;
  return S_OK;
}

STDMETHODIMP_(LONG) CBufferedMediaSample::GetSize() { return m_size; }

// Both times at 0 mean no time was set. A stop before the start is replaced by start + 1 and
// stored: with start 500 and stop 0 the first call gives 500 and 501 with VFW_S_NO_STOP_TIME, the
// next gives the same times with S_OK.
STDMETHODIMP CBufferedMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (m_start == 0 && m_stop == 0) return VFW_E_SAMPLE_TIME_NOT_SET;
  if (m_stop >= m_start) {
    if (pTimeStart) *pTimeStart = m_start;
    if (pTimeEnd) *pTimeEnd = m_stop;
    return S_OK;
  }
  m_stop = m_start + 1;
  if (pTimeStart) *pTimeStart = m_start;
  if (pTimeEnd) *pTimeEnd = m_stop;
  return VFW_S_NO_STOP_TIME;
}

// A null pointer leaves that time unchanged; it does not clear it.
STDMETHODIMP CBufferedMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (pTimeStart) m_start = *pTimeStart;
  if (pTimeEnd) m_stop = *pTimeEnd;
  return S_OK;
}

STDMETHODIMP CBufferedMediaSample::IsSyncPoint() { return m_syncPoint ? S_OK : S_FALSE; }
STDMETHODIMP CBufferedMediaSample::SetSyncPoint(BOOL value) {
  m_syncPoint = value;
  return S_OK;
}
STDMETHODIMP CBufferedMediaSample::IsPreroll() { return m_preroll ? S_OK : S_FALSE; }
STDMETHODIMP CBufferedMediaSample::SetPreroll(BOOL value) {
  m_preroll = value;
  return S_OK;
}
STDMETHODIMP CBufferedMediaSample::IsDiscontinuity() { return m_discontinuity ? S_OK : S_FALSE; }
STDMETHODIMP CBufferedMediaSample::SetDiscontinuity(BOOL value) {
  m_discontinuity = value;
  return S_OK;
}

STDMETHODIMP_(LONG) CBufferedMediaSample::GetActualDataLength() { return m_length; }

STDMETHODIMP CBufferedMediaSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > m_size) return E_INVALIDARG;
  m_length = length;
  return S_OK;
}

STDMETHODIMP CBufferedMediaSample::GetMediaType(AM_MEDIA_TYPE**) { return E_NOTIMPL; }
STDMETHODIMP CBufferedMediaSample::SetMediaType(AM_MEDIA_TYPE*) { return E_NOTIMPL; }

// Equal media times count as unset, even when they are not zero.
STDMETHODIMP CBufferedMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (m_mediaStart == m_mediaStop) return VFW_E_MEDIA_TIME_NOT_SET;
  if (pTimeStart) *pTimeStart = m_mediaStart;
  if (pTimeEnd) *pTimeEnd = m_mediaStop;
  return S_OK;
}

STDMETHODIMP CBufferedMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (pTimeStart) m_mediaStart = *pTimeStart;
  if (pTimeEnd) m_mediaStop = *pTimeEnd;
  return S_OK;
}

STDMETHODIMP_(LONG_PTR) CBufferedMediaSample::GetParam() { return m_param; }

STDMETHODIMP CBufferedMediaSample::SetParam(LONG_PTR value) {
  m_param = value;
  return S_OK;
}
