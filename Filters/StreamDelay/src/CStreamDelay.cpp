/*
 * Delays a stream in place by swapping sample contents. Transform stores a copy of each sample
 * while the queue has room, zeroes the payload during the delay window and afterwards overwrites
 * it with the oldest stored copy. Pause builds the ring when the filter leaves the stopped state,
 * and Stop drains and deletes it. m_recordCount mirrors the number of records in the ring, and
 * m_transformLock guards both.
 */
#include "StreamDelay/CStreamDelay.h"

#include <Com/Com.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "StreamDelay/CDelayRing.h"

CUnknown* WINAPI CStreamDelay::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  CStreamDelay* filter = new (std::nothrow) CStreamDelay(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CStreamDelay::CStreamDelay(LPUNKNOWN outer, HRESULT* phr)
    : CTransInPlaceFilter(TEXT("Brix Stream Delay"), outer, CLSID_BrixStreamDelay, phr) {}

CStreamDelay::~CStreamDelay() {
  if (m_ring) {
    while (m_recordCount > 0) {
      delete m_ring->Pop();
      --m_recordCount;
    }
    delete m_ring;
  }
}

STDMETHODIMP CStreamDelay::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IStreamDelay) return GetInterface(static_cast<IStreamDelay*>(this), ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CStreamDelay::CheckInputType(const CMediaType* type) {
  if (!type) return E_POINTER;
  // A mask of 0 switches the check off and takes any type; otherwise bit 1 admits PCM audio and
  // bit 2 admits video.
  if (m_mediaMask == 0) return S_OK;
  if (!type->IsFixedSize()) return VFW_E_TYPE_NOT_ACCEPTED;
  if (*type->Type() == MEDIATYPE_Audio && (m_mediaMask & 1)) {
    // WAVEFORMATEX has 18 bytes, so the limit of 16 also admits PCM formats that leave out the
    // trailing cbSize.
    if (*type->FormatType() == FORMAT_WaveFormatEx && type->FormatLength() >= sizeof(WAVEFORMATEX) - 2 &&
        reinterpret_cast<const WAVEFORMATEX*>(type->Format())->wFormatTag == WAVE_FORMAT_PCM)
      return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  if (*type->Type() == MEDIATYPE_Video && (m_mediaMask & 2) && *type->FormatType() == FORMAT_VideoInfo)
    return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CStreamDelay::Transform(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  CAutoLock lock(&m_transformLock);
  // Without a delay samples pass through untouched and no ring is needed.
  if (m_delay <= 0) return S_OK;
  if (!m_ring) return VFW_E_WRONG_STATE;

  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = sample->GetTime(&start, &stop);
  if (FAILED(hr)) return hr;

  bool inside;
  if (m_firstStop == 0) {
    m_firstStop = stop;
    inside = true;
  } else {
    // 10000 units of 100 ns make a millisecond. With a delay of 100 and samples of 40 ms, the
    // first three have 0, 40 and 80 elapsed and go out zeroed; the fourth has 120 and gets the
    // content of the first.
    LONGLONG elapsed = (stop - m_firstStop) / 10000;
    inside = static_cast<LONG>(elapsed) <= m_delay;
  }

  BYTE* payload = nullptr;
  hr = sample->GetPointer(&payload);
  if (FAILED(hr)) return hr;
  LONG length = sample->GetActualDataLength();

  // The same thread pushes and pops, so a Push on a full ring would block for good. The count is
  // therefore checked first, and a sample that finds no room is not stored. Storing also has to
  // come before the payload is overwritten below.
  if (m_recordCount < kMaxRecords && m_recordCount < m_queueSize) {
    DelayRecord* record = new (std::nothrow) DelayRecord;
    // The extra byte keeps the request above zero for an empty sample.
    if (record) record->data = static_cast<BYTE*>(CoTaskMemAlloc(static_cast<SIZE_T>(length) + 1));
    if (record && record->data) {
      if (length > 0) std::memcpy(record->data, payload, static_cast<size_t>(length));
      record->length = length;
      record->discontinuity = sample->IsDiscontinuity();
      record->preroll = sample->IsPreroll();
      record->syncPoint = sample->IsSyncPoint();
      m_ring->Push(record);
      ++m_recordCount;
    } else {
      delete record;
    }
  }

  if (inside) {
    if (length > 0) std::memset(payload, 0, static_cast<size_t>(length));
  } else if (m_recordCount > 0) {
    DelayRecord* record = m_ring->Pop();
    --m_recordCount;
    LONG copy = std::min(record->length, sample->GetSize());
    if (copy > 0) std::memcpy(payload, record->data, static_cast<size_t>(copy));
    sample->SetActualDataLength(record->length);
    sample->SetDiscontinuity(record->discontinuity == S_OK);
    sample->SetPreroll(record->preroll == S_OK);
    sample->SetSyncPoint(record->syncPoint == S_OK);
    delete record;
  }
  return S_OK;
}

STDMETHODIMP CStreamDelay::Pause() {
  // Read before the base class changes the state. Only the step from stopped to paused starts a
  // new ring; a pause while running keeps the stored samples.
  const BOOL wasStopped = IsStopped();
  if (wasStopped && m_queueSize < 1) return E_INVALIDARG;
  HRESULT hr = CTransInPlaceFilter::Pause();
  if (FAILED(hr) || !wasStopped) return hr;
  CAutoLock lock(&m_transformLock);
  delete m_ring;
  m_ring = new (std::nothrow) CDelayRing(m_queueSize);
  if (m_ring && !m_ring->IsValid()) {
    delete m_ring;
    m_ring = nullptr;
  }
  m_recordCount = 0;
  m_firstStop = 0;
  if (!m_ring) {
    // Undoes the base class's Pause, so that a failed start does not leave the filter paused
    // without a ring.
    CTransInPlaceFilter::Stop();
    return E_OUTOFMEMORY;
  }
  return hr;
}

STDMETHODIMP CStreamDelay::Stop() {
  // The base class stops before the lock is taken, because a Transform in progress needs that lock
  // to finish.
  HRESULT hr = CTransInPlaceFilter::Stop();
  CAutoLock lock(&m_transformLock);
  if (m_ring) {
    // Counting the records keeps Pop from waiting on an empty ring.
    while (m_recordCount > 0) {
      delete m_ring->Pop();
      --m_recordCount;
    }
    delete m_ring;
    m_ring = nullptr;
  }
  return hr;
}

STDMETHODIMP CStreamDelay::Run(REFERENCE_TIME start) { return CTransInPlaceFilter::Run(start); }

STDMETHODIMP CStreamDelay::SetDelay(LONG milliseconds) {
  if (!IsStopped()) return VFW_E_WRONG_STATE;
  CAutoLock lock(&m_transformLock);
  m_delay = milliseconds;
  return S_OK;
}

STDMETHODIMP CStreamDelay::GetDelay(LONG* milliseconds) {
  if (!milliseconds) return E_POINTER;
  *milliseconds = m_delay;
  return S_OK;
}

STDMETHODIMP CStreamDelay::SetQueueSize(LONG records) {
  if (!IsStopped()) return VFW_E_WRONG_STATE;
  if (records < 1) return E_INVALIDARG;  // no room for a ring
  m_queueSize = records;
  return S_OK;
}

STDMETHODIMP CStreamDelay::GetQueueSize(LONG* records) {
  if (!records) return E_POINTER;
  *records = m_queueSize;
  return S_OK;
}

STDMETHODIMP CStreamDelay::SetMediaMask(DWORD mask) {
  // The mask is read when CheckInputType judges a type, so changing it later would leave a
  // connection that the new mask never judged.
  if (m_pInput && m_pInput->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  m_mediaMask = mask;
  return S_OK;
}

STDMETHODIMP CStreamDelay::GetMediaMask(DWORD* mask) {
  if (!mask) return E_POINTER;
  *mask = m_mediaMask;
  return S_OK;
}
