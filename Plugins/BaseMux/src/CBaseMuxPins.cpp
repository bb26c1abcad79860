/*
 * Moves samples from the upstream thread into the muxer's interleaver and passes the connection
 * and format steps of the pins on to the filter, for the overridden steps after the base class has
 * accepted them. Receive screens samples after a discontinuity, waits for room, copies the bytes
 * into a packet, adjusts its start time and queues it. EndOfStream queues a marker the same way,
 * so it stays behind the input's earlier samples. A packet belongs to the interleaver once
 * PutPacket returns 0; until then it must be deleted here.
 */
#include <BaseMux/CBaseMux.h>
#include <BaseMux/CBaseMuxPins.h>

#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>

namespace {

const int kResyncCount = 30;
// BeginFlush sets a flag but signals no event, so this step is about the longest a waiting
// producer takes to notice a flush.
const DWORD kRoomStepMs = 20;

// GUIDs compare byte for byte, so each spelling needs its own constant; samples of any other
// subtype get no time repair.
bool IsAvc1(const GUID& subtype) {
  const GUID upper = {MAKEFOURCC('A', 'V', 'C', '1'), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  const GUID lower = {MAKEFOURCC('a', 'v', 'c', '1'), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  return IsEqualGUID(subtype, upper) || IsEqualGUID(subtype, lower);
}

}  // namespace

CBaseMuxInputPin::CBaseMuxInputPin(CBaseMux* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name)
    : CBaseInputPin(TEXT("Mux input"), filter, lock, phr, name), m_filter(filter) {}

HRESULT CBaseMuxInputPin::CheckMediaType(const CMediaType* pmt) { return m_filter->CheckInputType(pmt); }

HRESULT CBaseMuxInputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBaseInputPin::SetMediaType(pmt);
  return SUCCEEDED(hr) ? m_filter->SetInputType(this, pmt) : hr;
}

HRESULT CBaseMuxInputPin::BreakConnect() {
  HRESULT hr = CBaseInputPin::BreakConnect();
  return SUCCEEDED(hr) ? m_filter->BreakInputConnect(this) : hr;
}

HRESULT CBaseMuxInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  return SUCCEEDED(hr) ? m_filter->CompleteInputConnect(this, pReceivePin) : hr;
}

HRESULT CBaseMuxInputPin::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }

// The interleaver owns the stream and deletes it in RemoveStreams, so the pin must not keep it
// beyond that. With null, Receive drops samples and EndOfStream returns S_FALSE.
void CBaseMuxInputPin::SetStream(CMuxInterStream* stream) {
  m_stream = stream;
  // A run starts clean: no resynchronisation pending, the time repair from its first sample.
  m_resync = 0;
  m_repairLast = -1;
  m_repairDuration = 0;
  m_repairActive = FALSE;
}

BOOL CBaseMuxInputPin::WaitForRoom() {
  HANDLE room = m_filter->Interleaver().RoomEvent(m_stream->m_index);
  HANDLE events[2] = {room, m_filter->Interleaver().StopEvent()};
  for (;;) {
    if (IsFlushing()) return FALSE;
    const DWORD wait = WaitForMultipleObjects(2, events, FALSE, kRoomStepMs);
    if (m_filter->IsStopping()) return FALSE;
    if (wait == WAIT_TIMEOUT) continue;
    // The stop event and a failed wait both end here as FALSE; only room gives TRUE.
    return wait == WAIT_OBJECT_0;
  }
}

void CBaseMuxInputPin::RepairTimes(REFERENCE_TIME* start) {
  if (!m_filter->RepairsH264Times() || !IsAvc1(m_mt.subtype)) return;
  if (!m_repairActive) {
    // Repair starts at the second of two successive samples stamped 0, and only if the format
    // block is large enough to hold the frame duration.
    if (*start == 0 && m_repairLast == 0 && m_mt.pbFormat && m_mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
      m_repairActive = TRUE;
      m_repairDuration = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.pbFormat)->AvgTimePerFrame;
    }
    m_repairLast = *start;
  }
  if (m_repairActive) {
    // With 400000 per frame and every sample stamped 0, the first keeps 0, the second gets 400000
    // and the third 800000. Incoming stamps are then ignored until SetStream resets the state.
    m_repairLast += m_repairDuration;
    *start = m_repairLast;
  }
}

STDMETHODIMP CBaseMuxInputPin::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  if (!m_stream) return S_OK;  // stopped: dropped
  AM_MEDIA_TYPE* carried = nullptr;
  if (pSample->GetMediaType(&carried) == S_OK && carried) {
    if (carried->pbFormat && carried->cbFormat) {
      CAutoLock lock(m_pLock);
      m_mt = *carried;
    }
    DeleteMediaType(carried);
  }
  // Resynchronisation of this input after a discontinuity: up to 29 samples without a sync point go.
  if (pSample->IsDiscontinuity() == S_OK) m_resync = kResyncCount;
  // The count drops before it is tested: the sample with the discontinuity turns 30 into 29, the
  // 29th leaves 1 and is still screened, the 30th reaches 0 and passes even without a sync point.
  if (m_resync > 0 && --m_resync > 0) {
    if (pSample->IsSyncPoint() != S_OK) return S_OK;
    m_resync = 0;
  }
  // AllocPacket waits without limit and sees only room and stop, so waiting here first lets a
  // flush break in. Dropped samples still return S_OK, which keeps upstream sending.
  if (!WaitForRoom()) return S_OK;
  CMuxInterPacket* packet = nullptr;
  if (m_filter->Interleaver().AllocPacket(m_stream->m_index, &packet) != 0) return S_OK;
  REFERENCE_TIME start = 0, stop = 0;
  packet->m_hasTime = SUCCEEDED(pSample->GetTime(&start, &stop));
  if (!packet->m_hasTime) start = stop = 0;
  BYTE* data = nullptr;
  const LONG length = pSample->GetActualDataLength();
  if (length <= 0 || FAILED(pSample->GetPointer(&data)) || !packet->SetData(data, DWORD(length))) {
    delete packet;
    return S_OK;
  }
  packet->m_syncPoint = pSample->IsSyncPoint() == S_OK;
  RepairTimes(&start);
  packet->m_start = start;
  packet->m_stop = stop;
  if (m_filter->Interleaver().PutPacket(packet) != 0) delete packet;
  return S_OK;
}

STDMETHODIMP CBaseMuxInputPin::EndOfStream() {
  if (!m_stream || !WaitForRoom()) return S_FALSE;
  CMuxInterPacket* packet = nullptr;
  if (m_filter->Interleaver().AllocPacket(m_stream->m_index, &packet) != 0) return S_FALSE;
  // The marker carries no data; Choose removes it at the head of the queue, so GetNextPacket does
  // not hand it out.
  packet->m_endOfStream = TRUE;
  if (m_filter->Interleaver().PutPacket(packet) != 0) {
    delete packet;
    return S_FALSE;
  }
  return S_OK;
}

STDMETHODIMP CBaseMuxInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = TRUE;
  return S_OK;
}

STDMETHODIMP CBaseMuxInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = FALSE;
  return S_OK;
}

CBaseMuxOutputPin::CBaseMuxOutputPin(CBaseMux* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(TEXT("Mux output"), filter, lock, phr, L"Out"), m_filter(filter) {}

HRESULT CBaseMuxOutputPin::CheckMediaType(const CMediaType* pmt) { return m_filter->CheckOutputType(pmt); }
HRESULT CBaseMuxOutputPin::GetMediaType(int position, CMediaType* pmt) {
  return m_filter->GetOutputMediaType(position, pmt);
}
HRESULT CBaseMuxOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* request) {
  return m_filter->DecideOutputBufferSize(pAlloc, request);
}

HRESULT CBaseMuxOutputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBaseOutputPin::SetMediaType(pmt);
  return SUCCEEDED(hr) ? m_filter->SetOutputType(pmt) : hr;
}

HRESULT CBaseMuxOutputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
  return SUCCEEDED(hr) ? m_filter->CompleteOutputConnect(pReceivePin) : hr;
}

HRESULT CBaseMuxOutputPin::BreakConnect() {
  HRESULT hr = CBaseOutputPin::BreakConnect();
  return SUCCEEDED(hr) ? m_filter->BreakOutputConnect() : hr;
}
