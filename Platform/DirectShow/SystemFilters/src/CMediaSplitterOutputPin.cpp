/*
 * Hands the packets of one stream downstream: DeliverPacket copies each into a sample of the pin's
 * allocator, and a COutputQueue passes it on from its own thread. The queue exists from Active to
 * Inactive on a connected pin, and m_queueLock guards it, since packets, flushes and state changes
 * may come from different threads. Seeks arrive through CSourceSeeking, go to the splitter through
 * MoveSplitter, and come back as BeginFlushing, EndFlushing and SetPositionsQuietly.
 */
#include "CMediaSplitterOutputPin.h"

#include "CMediaSplitter.h"

#include <cstring>

CMediaSplitterOutputPin::CMediaSplitterOutputPin(CMediaSplitter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                                                 const CMediaType& mt, int streamIndex, long bufferSize,
                                                 long bufferCount, REFERENCE_TIME duration)
    : CBaseOutputPin(L"Media splitter output", pFilter, pLock, phr, pName),
      CSourceSeeking(L"Media splitter seeking", static_cast<IPin*>(this), phr, &m_seekLock),
      m_type(mt),
      m_streamIndex(streamIndex),
      m_bufferSize(bufferSize),
      m_bufferCount(bufferCount),
      m_splitter(pFilter) {
  m_rtDuration = duration;
  m_rtStop = duration;
  m_dwSeekingCaps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                    AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
}

STDMETHODIMP CMediaSplitterOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMediaSplitterOutputPin::ChangeStart() { return MoveSplitter(true); }

HRESULT CMediaSplitterOutputPin::ChangeStop() { return MoveSplitter(false); }

HRESULT CMediaSplitterOutputPin::MoveSplitter(bool restart) {
  REFERENCE_TIME start = 0, stop = 0;
  {
    // The positions are copied and the lock is dropped before the call, so that it is not held
    // while the whole splitter moves.
    CAutoLock lock(&m_seekLock);
    start = m_rtStart;
    stop = m_rtStop;
  }
  return m_splitter->SeekTo(this, start, stop, restart);
}

HRESULT CMediaSplitterOutputPin::ChangeRate() {
  CAutoLock lock(&m_seekLock);
  // Only normal speed is supported. CSourceSeeking has stored the new rate before this call, so a
  // refused one must be put back to 1.0.
  if (m_dRateSeeking != 1.0) {
    m_dRateSeeking = 1.0;
    return E_INVALIDARG;
  }
  return S_OK;
}

void CMediaSplitterOutputPin::SetPositionsQuietly(REFERENCE_TIME start, REFERENCE_TIME stop) {
  CAutoLock lock(&m_seekLock);
  // Written directly: going through SetPositions would call ChangeStart or ChangeStop and begin
  // another seek.
  m_rtStart = start;
  m_rtStop = stop;
}

void CMediaSplitterOutputPin::BeginFlushing() {
  CAutoLock lock(&m_queueLock);
  if (m_queue) m_queue->BeginFlush();
}

void CMediaSplitterOutputPin::EndFlushing(REFERENCE_TIME start, REFERENCE_TIME stop) {
  // ReleaseWaiters may have decommitted the allocator; without this commit, GetDeliveryBuffer
  // would go on failing after the seek.
  if (m_pAllocator) m_pAllocator->Commit();
  CAutoLock lock(&m_queueLock);
  if (!m_queue) return;
  m_queue->EndFlush();
  // Queued after the flush has ended, so that it goes ahead of the packets queued later.
  m_queue->NewSegment(start, stop, 1.0);
}

CMediaSplitterOutputPin::~CMediaSplitterOutputPin() = default;

HRESULT CMediaSplitterOutputPin::CheckMediaType(const CMediaType* pmt) {
  return pmt && *pmt == m_type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMediaSplitterOutputPin::GetMediaType(int iPosition, CMediaType* pmt) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  *pmt = m_type;
  return S_OK;
}

HRESULT CMediaSplitterOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  ALLOCATOR_PROPERTIES want = *pProps, actual{};
  // The peer's wishes are only ever raised: with m_bufferCount at 8, a request for 1 buffer
  // becomes 8, while one for 20 stays 20.
  if (want.cbBuffer < m_bufferSize) want.cbBuffer = m_bufferSize;
  if (want.cBuffers < m_bufferCount) want.cBuffers = m_bufferCount;
  if (want.cbAlign < 1) want.cbAlign = 1;
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < m_bufferSize ? E_FAIL : S_OK;
}

HRESULT CMediaSplitterOutputPin::Active() {
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr) || !IsConnected()) return hr;
  CAutoLock lock(&m_queueLock);
  // COutputQueue writes hr only when it fails, so it must start as S_OK. The last two arguments
  // choose a queue thread outright instead of asking the peer whether its Receive can block.
  hr = S_OK;
  m_queue.reset(new COutputQueue(GetConnected(), &hr, FALSE, TRUE));
  if (FAILED(hr)) m_queue.reset();
  return hr;
}

HRESULT CMediaSplitterOutputPin::Inactive() {
  // Decommitting first wakes a delivery that waits for a sample.
  HRESULT hr = CBaseOutputPin::Inactive();
  CAutoLock lock(&m_queueLock);
  m_queue.reset();
  return hr;
}

void CMediaSplitterOutputPin::ReleaseWaiters() {
  if (m_pAllocator) m_pAllocator->Decommit();
}

HRESULT CMediaSplitterOutputPin::DeliverPacket(const void* data, size_t size, REFERENCE_TIME start,
                                               REFERENCE_TIME stop, bool syncPoint, bool discontinuity) {
  if (!IsConnected()) return S_OK;
  IMediaSample* sample = nullptr;
  // Taken without m_queueLock, because it can wait for downstream to return a sample; holding the
  // lock here would make BeginFlushing and Inactive wait too.
  HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  const size_t room = static_cast<size_t>(sample->GetSize());
  // A packet larger than a sample is cut; the decoder skips what it cannot read.
  const size_t length = size < room ? size : room;
  std::memcpy(buffer, data, length);
  sample->SetActualDataLength(static_cast<long>(length));
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(syncPoint ? TRUE : FALSE);
  sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
  CAutoLock lock(&m_queueLock);
  // Inactive may have removed the queue during the wait above. The sample is then still owned here
  // and must be released; otherwise Receive takes over the reference.
  if (!m_queue) {
    sample->Release();
    return VFW_E_NOT_COMMITTED;
  }
  return m_queue->Receive(sample);
}

void CMediaSplitterOutputPin::DeliverEOS() {
  CAutoLock lock(&m_queueLock);
  // Goes through the queue, so it reaches the peer after the packets already waiting there.
  if (m_queue) m_queue->EOS();
}
