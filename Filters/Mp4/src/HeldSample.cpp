/*
 * Provides a media sample that stays valid while it waits to be written. Wrap holds a reference to
 * the upstream sample and exposes its buffer, while Copy takes the bytes into its own storage.
 * Both read times and flags once in the constructor, so later Set calls change this object and not
 * the source.
 */
#include <Mp4/HeldSample.h>

#include <DirectShow/VfwMsgs.h>

#include <cstring>

HeldSample::HeldSample(IMediaSample* source) {
  m_length = source->GetActualDataLength();
  m_timeResult = source->GetTime(&m_start, &m_stop);
  // Every failure becomes one code, while success codes such as VFW_S_NO_STOP_TIME are kept for
  // GetTime to return again.
  if (FAILED(m_timeResult)) m_timeResult = VFW_E_SAMPLE_TIME_NOT_SET;
  m_mediaTimeSet = source->GetMediaTime(&m_mediaStart, &m_mediaStop) == S_OK;
  m_sync = source->IsSyncPoint() == S_OK;
  m_preroll = source->IsPreroll() == S_OK;
  m_discontinuity = source->IsDiscontinuity() == S_OK;
}

HeldSample::~HeldSample() {
  // Only Wrap sets m_upstream, so a copy releases nothing and leaves the counter alone.
  if (m_upstream) {
    m_upstream->Release();
    if (m_held) --*m_held;
  }
}

HeldSample* HeldSample::Wrap(IMediaSample* upstream, std::shared_ptr<std::atomic<long>> held) {
  HeldSample* s = new HeldSample(upstream);
  upstream->AddRef();
  s->m_upstream = upstream;
  s->m_held = std::move(held);
  // Counts the upstream buffers held at the moment; the counter is shared, so it may outlive this
  // sample.
  if (s->m_held) ++*s->m_held;
  upstream->GetPointer(&s->m_data);
  s->m_size = upstream->GetSize();
  return s;
}

HeldSample* HeldSample::Copy(IMediaSample* source) {
  HeldSample* s = new HeldSample(source);
  BYTE* data = nullptr;
  const LONG length = s->m_length > 0 ? s->m_length : 0;
  // A source without a readable buffer gives an empty sample: length and size both end up 0.
  if (SUCCEEDED(source->GetPointer(&data)) && data && length) s->m_bytes.assign(data, data + length);
  else s->m_length = 0;
  s->m_data = s->m_bytes.data();
  s->m_size = LONG(s->m_bytes.size());
  return s;
}

STDMETHODIMP HeldSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaSample) {
    *ppv = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) HeldSample::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) HeldSample::Release() {
  const ULONG refs = --m_refs;
  if (refs == 0) delete this;
  // The count is returned from the local, because the object may already be deleted.
  return refs;
}

STDMETHODIMP HeldSample::GetPointer(BYTE** ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = m_data;
  return S_OK;
}

STDMETHODIMP HeldSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (!pTimeStart || !pTimeEnd) return E_POINTER;
  if (FAILED(m_timeResult)) return m_timeResult;
  *pTimeStart = m_start;
  *pTimeEnd = m_stop;
  return m_timeResult;
}

STDMETHODIMP HeldSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (!pTimeStart) {
    m_timeResult = VFW_E_SAMPLE_TIME_NOT_SET;
    return S_OK;
  }
  m_start = *pTimeStart;
  // Without a stop time the sample lasts one unit: a start of 500 gives a stop of 501, and GetTime
  // then returns VFW_S_NO_STOP_TIME.
  m_stop = pTimeEnd ? *pTimeEnd : *pTimeStart + 1;
  m_timeResult = pTimeEnd ? S_OK : VFW_S_NO_STOP_TIME;
  return S_OK;
}

STDMETHODIMP HeldSample::SetActualDataLength(LONG length) {
  // The limit is the buffer's capacity, not the current length, so a shortened sample can grow
  // again.
  if (length < 0 || length > m_size) return VFW_E_BUFFER_OVERFLOW;
  m_length = length;
  return S_OK;
}

STDMETHODIMP HeldSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
  if (!ppMediaType) return E_POINTER;
  *ppMediaType = nullptr;
  // S_FALSE with a null type means that the format did not change with this sample.
  return S_FALSE;
}

STDMETHODIMP HeldSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (!pTimeStart || !pTimeEnd) return E_POINTER;
  if (!m_mediaTimeSet) return VFW_E_MEDIA_TIME_NOT_SET;
  *pTimeStart = m_mediaStart;
  *pTimeEnd = m_mediaStop;
  return S_OK;
}

STDMETHODIMP HeldSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  // Both pointers are needed; if either is null the media time is cleared.
  m_mediaTimeSet = pTimeStart && pTimeEnd;
  if (m_mediaTimeSet) {
    m_mediaStart = *pTimeStart;
    m_mediaStop = *pTimeEnd;
  }
  return S_OK;
}
