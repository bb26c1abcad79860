/*
 * Runs the life of a multiplexer from pin connection to the trailer. Pause out of the stopped
 * state gives each connected input a queue in the interleaver, has the header written and starts
 * the worker, which hands packets to WritePacket until the inputs end or the filter stops. Stop
 * ends the worker first and only then writes what is left and the trailer on its own thread, so
 * the writing hooks do not overlap. WriteBytes appends to the IStream held while the output is
 * connected, and the first write error blocks further writes until the next run.
 */
#include <BaseMux/CBaseMux.h>

#include <DirectShow/BaseClasses/CPosPassThru.h>
#include <DirectShow/EvCode.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <MediaRuntime/RuntimeLog.h>

#include <cwchar>

namespace {

// Requests sent through CallWorker to ThreadProc, which acknowledges other values and ignores
// them.
const DWORD kCommandExit = 0;
const DWORD kCommandRun = 2;
// 512 KiB: the sample size offered in the output type, and the buffer size when the connected type
// states none.
const ULONG kOutputSampleSize = 0x80000;

}  // namespace

CBaseMux::CBaseMux(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, BOOL repairH264Times, HRESULT* phr)
    : CBaseFilter(name, outer, &m_filterLock, clsid, phr), CAMThread(phr), m_repairH264(repairH264Times) {
  HRESULT hr = S_OK;
  m_output = new (std::nothrow) CBaseMuxOutputPin(this, &m_filterLock, &hr);
  if (!m_output) hr = E_OUTOFMEMORY;
  if (SUCCEEDED(hr) && AddInputPin() != 0) hr = E_OUTOFMEMORY;
  // Written only on failure, so that an error already stored by a base constructor is not replaced
  // by success.
  if (FAILED(hr) && phr) *phr = hr;
}

CBaseMux::~CBaseMux() {
  // The worker still exists if the filter goes away without a Stop. The event comes first because
  // the worker may be waiting in GetNextPacket, and CallWorker blocks until it answers.
  if (ThreadExists()) {
    SetEvent(m_interleaver.StopEvent());
    CallWorker(kCommandExit);
    Close();
  }
  delete m_output;
  RemoveInputPins();
  if (m_passThru) m_passThru->Release();
  if (m_downstream) m_downstream->Release();
}

STDMETHODIMP CBaseMux::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)) {
    CAutoLock lock(&m_filterLock);
    // Made on the first seeking query and kept for the filter's life; it passes seeking upstream
    // through the first input only.
    if (!m_passThru) {
      HRESULT hr = CreatePosPassThru(GetOwner(), FALSE, m_inputs.empty() ? nullptr : m_inputs[0], &m_passThru);
      if (FAILED(hr)) return hr;
    }
    return m_passThru->QueryInterface(riid, ppv);
  }
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CBaseMux::GetPinCount() {
  CAutoLock lock(&m_filterLock);
  return int(m_inputs.size()) + 1;
}

CBasePin* CBaseMux::GetPin(int n) {
  CAutoLock lock(&m_filterLock);
  if (n == 0) return m_output;
  // Inputs follow the output, shifted by one: with two inputs, 1 and 2 are valid and 3 gives null.
  return n > 0 && n <= int(m_inputs.size()) ? m_inputs[size_t(n - 1)] : nullptr;
}

int CBaseMux::CreateInputPin(CBaseMuxInputPin** ppPin, LPCWSTR name) {
  if (!ppPin) return -1;
  HRESULT hr = S_OK;
  *ppPin = new (std::nothrow) CBaseMuxInputPin(this, &m_filterLock, &hr, name);
  // The pin can be allocated and still report a failed construction through hr; it is then
  // deleted, so the caller gets a usable pin or null.
  if (*ppPin && FAILED(hr)) {
    delete *ppPin;
    *ppPin = nullptr;
  }
  return *ppPin ? 0 : -1;
}

int CBaseMux::AddInputPin() {
  WCHAR name[32];
  swprintf(name, 32, L"In %d", int(m_inputs.size()));
  CBaseMuxInputPin* pin = nullptr;
  if (CreateInputPin(&pin, name) != 0 || !pin) return -1;
  pin->SetIndex(LONG(m_inputs.size()));
  m_inputs.push_back(pin);
  // Tells existing pin enumerators that their list is out of date.
  IncrementPinVersion();
  return 0;
}

void CBaseMux::RemoveInputPins() {
  for (CBaseMuxInputPin* pin : m_inputs) delete pin;
  m_inputs.clear();
}

HRESULT CBaseMux::CheckInputType(const CMediaType*) { return S_OK; }
HRESULT CBaseMux::SetInputType(CBaseMuxInputPin*, const CMediaType*) { return S_OK; }
HRESULT CBaseMux::BreakInputConnect(CBaseMuxInputPin*) { return S_OK; }

HRESULT CBaseMux::CompleteInputConnect(CBaseMuxInputPin*, IPin*) {
  CAutoLock lock(&m_filterLock);
  // A free input left by an earlier disconnection is enough. Inputs are not removed on
  // disconnection, so the list grows only when all are in use: once In 0 and In 1 are connected,
  // In 2 appears.
  for (CBaseMuxInputPin* pin : m_inputs)
    if (!pin->IsConnected()) return S_OK;
  AddInputPin();
  return S_OK;
}

HRESULT CBaseMux::CheckOutputType(const CMediaType*) { return S_OK; }
HRESULT CBaseMux::SetOutputType(const CMediaType*) { return S_OK; }

HRESULT CBaseMux::CompleteOutputConnect(IPin* receivePin) {
  if (m_downstream) m_downstream->Release();
  m_downstream = nullptr;
  // A downstream pin without IStream fails the connection. The reference gained here is held until
  // BreakOutputConnect or the destructor.
  if (!receivePin || FAILED(receivePin->QueryInterface(IID_IStream, reinterpret_cast<void**>(&m_downstream))))
    return E_FAIL;
  return S_OK;
}

HRESULT CBaseMux::BreakOutputConnect() {
  if (m_downstream) m_downstream->Release();
  m_downstream = nullptr;
  return S_OK;
}

HRESULT CBaseMux::GetOutputMediaType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  pmt->InitMediaType();
  pmt->majortype = MEDIATYPE_Stream;
  pmt->subtype = MEDIASUBTYPE_None;
  pmt->formattype = MEDIASUBTYPE_None;
  pmt->SetSampleSize(kOutputSampleSize);
  return S_OK;
}

HRESULT CBaseMux::DecideOutputBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) {
  if (!alloc || !request) return E_POINTER;
  request->cBuffers = 1;
  request->cbBuffer = LONG(m_output->CurrentMediaType().GetSampleSize());
  if (request->cbBuffer <= 0) request->cbBuffer = LONG(kOutputSampleSize);
  request->cbAlign = 1;
  request->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = alloc->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed and still grant less than requested, so the actual values decide.
  if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer || actual.cbAlign < request->cbAlign)
    return E_FAIL;
  return S_OK;
}

HRESULT CBaseMux::WriteHeader() { return S_OK; }
HRESULT CBaseMux::WriteTrailer() { return S_OK; }
HRESULT CBaseMux::WritePacket(CMuxInterPacket*, CBaseMuxInputPin*) { return S_OK; }
int CBaseMux::IsStreamAwaited(const CMediaType*) { return 1; }

int CBaseMux::WriteBytes(const void* data, int length) {
  // These refusals return -1 without recording a write error, so the run goes on.
  if (!m_output->IsConnected() || !m_downstream || length <= 0) return -1;
  if (FAILED(m_writeError)) return -1;
  LARGE_INTEGER position;
  position.QuadPart = LONGLONG(m_writePosition);
  // Seeks before each write, because a holder of DownstreamStream can move the stream's own
  // position.
  HRESULT hr = m_downstream->Seek(position, STREAM_SEEK_SET, nullptr);
  ULONG written = 0;
  if (SUCCEEDED(hr)) hr = m_downstream->Write(data, ULONG(length), &written);
  // A short write without an error code counts as a full disk.
  if (SUCCEEDED(hr) && written != ULONG(length)) hr = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
  if (FAILED(hr)) {
    ReportWriteError(hr);
    return -1;
  }
  // Moves only after a complete write: 50 bytes written at 100 leave it at 150.
  m_writePosition += ULONGLONG(length);
  return 0;
}

IStream* CBaseMux::DownstreamStream() {
  if (!m_output->IsConnected() || !m_downstream) return nullptr;
  m_downstream->AddRef();
  return m_downstream;
}

void CBaseMux::ReportWriteError(HRESULT hr) {
  // Later failures are usually consequences of the first, so only that one is logged and sent to
  // the graph.
  if (SUCCEEDED(hr) || FAILED(m_writeError)) return;
  m_writeError = hr;
  MC_RUNTIME_LOG_ERROR("CBaseMux::WriteBytes", "Writing the output failed", hr);
  NotifyEvent(EC_ERRORABORT, hr, 0);
}

STDMETHODIMP CBaseMux::Pause() {
  CAutoLock lock(&m_filterLock);
  if (m_State == State_Paused) return S_OK;
  // Must be read before CBaseFilter::Pause changes m_State.
  const BOOL fromStopped = m_State == State_Stopped;
  // Stop leaves this event set; still set, it would end the new worker's run at once.
  ResetEvent(m_interleaver.StopEvent());
  m_stopping = FALSE;
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  bool connected = false;
  for (CBaseMuxInputPin* pin : m_inputs) connected = connected || pin->IsConnected();
  // Pausing a running graph keeps its queues, worker and write position; without a connected input
  // there is nothing to set up.
  if (!fromStopped || !connected) return hr;
  for (CBaseMuxInputPin* pin : m_inputs) {
    CMuxInterStream* stream = nullptr;
    // The stream index counts connected inputs only: with inputs 0 and 2 connected, the streams
    // are 0 and 1. Packets therefore find their pin through the stream's m_pin, not through the
    // pin index.
    if (pin->IsConnected()) stream = m_interleaver.AddStream(IsStreamAwaited(&pin->CurrentMediaType()), pin);
    pin->SetStream(stream);
  }
  m_writePosition = 0;
  m_writeError = S_OK;
  // Follows the reset of the position, so the header starts at offset 0, and precedes the worker,
  // so no packet gets ahead of it.
  WriteHeader();
  // The worker starts after everything above: the thread's start orders those writes before its reads.
  if (!ThreadExists() && Create()) CallWorker(kCommandRun);
  return hr;
}

STDMETHODIMP CBaseMux::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(&m_filterLock);
  if (m_State == State_Running) return S_OK;
  return CBaseFilter::Run(tStart);
}

STDMETHODIMP CBaseMux::Stop() {
  CAutoLock lock(&m_filterLock);
  if (m_State == State_Stopped) return S_OK;
  // Set before anything else, to wake input threads waiting for room in a queue and the worker
  // waiting for a packet.
  SetEvent(m_interleaver.StopEvent());
  m_stopping = TRUE;
  CBaseFilter::Stop();
  if (ThreadExists()) {
    // Blocks until the worker answers, with the filter lock held: a WritePacket override that
    // waits for this lock would hang here.
    CallWorker(kCommandExit);
    Close();
  }
  // What the inputs delivered before the stop is written, in time order, before the trailer.
  WriteRemaining();
  WriteTrailer();
  // Only after WriteRemaining, which still looks up each packet's stream.
  m_interleaver.RemoveStreams();
  for (CBaseMuxInputPin* pin : m_inputs) pin->SetStream(nullptr);
  return S_OK;
}

void CBaseMux::WriteRemaining() {
  std::vector<CMuxInterPacket*> remaining;
  m_interleaver.TakeRemaining(&remaining);
  for (CMuxInterPacket* packet : remaining) {
    CMuxInterStream* stream = m_interleaver.Stream(packet->m_stream);
    if (stream) WritePacket(packet, stream->m_pin);
    delete packet;
  }
}

DWORD CBaseMux::ThreadProc() {
  for (;;) {
    const DWORD command = GetRequest();
    // Answers before the work starts, so Pause does not wait for the run to finish.
    Reply(0);
    if (command == kCommandExit) return 0;
    if (command != kCommandRun) continue;
    for (;;) {
      DWORD pending = 0;
      // Only looks at the request; GetRequest in the outer loop takes and answers it. As
      // GetNextPacket returns within 40 ms, a request is noticed soon even when no data comes.
      if (CheckRequest(&pending)) break;
      CMuxInterPacket* packet = nullptr;
      const int result = m_interleaver.GetNextPacket(&packet);
      if (result == CMuxInterleaver::kPacket) {
        CMuxInterStream* stream = m_interleaver.Stream(packet->m_stream);
        if (stream) WritePacket(packet, stream->m_pin);
        delete packet;
        continue;
      }
      if (result == CMuxInterleaver::kTimeout) continue;
      // Packets still queued stay in the interleaver for Stop to write.
      if (result == CMuxInterleaver::kStopped) break;
      // Every input has ended and everything queued is written.
      if (m_output->IsConnected()) m_output->DeliverEndOfStream();
      else NotifyEvent(EC_COMPLETE, 0, 0);
      // Back to waiting for a command: the thread stays alive after the end of the streams until
      // Stop or the destructor sends the exit.
      break;
    }
  }
}
