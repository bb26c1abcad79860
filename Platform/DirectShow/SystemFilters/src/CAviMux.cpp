/*
 * Gathers the chunks of several input pins into one AVI file. Pause out of the stopped state runs
 * StartFile, which opens a writer over the output pin's stream and gives each connected input a
 * stream number. The inputs then call WriteChunk, and FinishFile closes the file once all of them
 * have ended or the filter stops. m_stateLock covers state changes and settings, m_writeLock the
 * writer and its end flags; where both are needed, the state lock is taken first.
 */
#include "CAviMux.h"

#include <cwchar>

#include "CAviMuxInputPin.h"
#include "CAviMuxOutputPin.h"
#include "MediaFormats.h"
#include "StreamByteSink.h"

namespace {
// Names of the inputs live as long as the module.
const WCHAR* InputName(size_t i) {
  static const WCHAR* const kNames[] = {L"Input 01", L"Input 02", L"Input 03", L"Input 04", L"Input 05",
                                        L"Input 06", L"Input 07", L"Input 08", L"Input 09", L"Input 10",
                                        L"Input 11", L"Input 12", L"Input 13", L"Input 14", L"Input 15",
                                        L"Input 16"};
  // Index 0 gives "Input 01" and 15 gives "Input 16"; from 16 on the null result tells
  // InputConnected to add no more pins.
  return i < sizeof(kNames) / sizeof(kNames[0]) ? kNames[i] : nullptr;
}
}  // namespace

CUnknown* WINAPI CAviMux::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) { return new CAviMux(pUnk, phr); }

CAviMux::CAviMux(LPUNKNOWN pUnk, HRESULT* phr) : CBaseFilter(L"AVI Mux", pUnk, &m_stateLock, CLSID_AviDest, phr) {
  m_pOutput = new CAviMuxOutputPin(this, &m_stateLock, phr);
  m_inputs.push_back(new CAviMuxInputPin(this, &m_stateLock, phr, InputName(0)));
}

CAviMux::~CAviMux() {
  // The file is completed first, while the output pin and the stream it holds still exist.
  FinishFile();
  for (CAviMuxInputPin* p : m_inputs) delete p;
  delete m_pOutput;
}

STDMETHODIMP CAviMux::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IConfigInterleaving) return GetInterface(static_cast<IConfigInterleaving*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The output first, then the inputs.
int CAviMux::GetPinCount() { return static_cast<int>(m_inputs.size()) + 1; }

CBasePin* CAviMux::GetPin(int n) {
  if (n == 0) return m_pOutput;
  if (n > 0 && n <= static_cast<int>(m_inputs.size())) return m_inputs[n - 1];
  return nullptr;
}

void CAviMux::InputConnected() {
  CAutoLock lock(&m_stateLock);
  // A free input is still there if one is unconnected, so nothing is added. With one pin, now
  // connected, the new one gets InputName(1), "Input 02".
  for (CAviMuxInputPin* p : m_inputs)
    if (!p->IsConnected()) return;
  const WCHAR* name = InputName(m_inputs.size());
  if (!name) return;
  HRESULT hr = S_OK;
  m_inputs.push_back(new CAviMuxInputPin(this, &m_stateLock, &hr, name));
  // The raised version tells pin enumerators that their list is out of date.
  IncrementPinVersion();
}

STDMETHODIMP CAviMux::Pause() {
  CAutoLock lock(&m_stateLock);
  // Going from running to paused keeps the current file. StartFile comes before the base class
  // activates the pins, so the stream numbers are set before samples arrive.
  if (m_State == State_Stopped) {
    HRESULT hr = StartFile();
    if (FAILED(hr)) return hr;
  }
  return CBaseFilter::Pause();
}

STDMETHODIMP CAviMux::Stop() {
  CAutoLock lock(&m_stateLock);
  // The pins are stopped before the file is completed, and a failure of the base class outranks
  // one from the file.
  HRESULT hr = CBaseFilter::Stop();
  HRESULT hrFinish = FinishFile();
  return FAILED(hr) ? hr : hrFinish;
}

HRESULT CAviMux::StartFile() {
  CAutoLock lock(&m_writeLock);
  if (!m_pOutput->IsConnected() || !m_pOutput->Stream()) return VFW_E_NOT_CONNECTED;
  m_writer = std::make_unique<mcmedia::AviWriter>();
  m_finished = false;
  m_finishResult = S_OK;
  m_failureReported = false;
  // Only the capture and full modes interleave. Times are in units of 100 ns, so 10000000 is one
  // second.
  m_writer->SetInterleaving(m_mode == INTERLEAVE_CAPTURE || m_mode == INTERLEAVE_FULL,
                            m_interleave > 0 ? m_interleave : 10000000);
  // Cleared before the sink gets its address, since Failed reads it to tell whose failure it is.
  m_streamFailure = S_OK;
  auto sink = std::make_unique<StreamByteSink>(m_pOutput->Stream(), &m_streamFailure);
  mcmedia::MediaStatus st = m_writer->Open(std::move(sink));
  if (!st) return Failed(sysfilters::HresultOfStatus(st));
  m_ended.clear();
  for (CAviMuxInputPin* p : m_inputs) {
    // Inputs left out of this file keep -1, which WriteChunk and InputEnded turn away.
    p->SetStreamIndex(-1);
    if (!p->IsConnected()) continue;
    mcmedia::AviStreamHeader header;
    std::vector<uint8_t> format;
    if (!p->Describe(&header, &format)) return VFW_E_INVALIDMEDIATYPE;
    int index = -1;
    st = m_writer->AddStream(header, format, index);
    if (!st) return Failed(sysfilters::HresultOfStatus(st));
    p->SetStreamIndex(index);
    // One flag for each added stream; InputEnded looks it up by stream number, so the numbers must
    // run from 0 in the order of adding.
    m_ended.push_back(false);
  }
  if (m_ended.empty()) return VFW_E_NOT_CONNECTED;
  return S_OK;
}

HRESULT CAviMux::Failed(HRESULT hr) {
  // Failures of the stream below are reported by the writer that owns the file.
  const bool own = m_streamFailure == S_OK;
  // Sends at most one EC_ERRORABORT per file and hands hr back unchanged, so callers can return
  // the result directly.
  if (own && !m_failureReported) {
    m_failureReported = true;
    NotifyEvent(EC_ERRORABORT, hr, 0);
  }
  return hr;
}

HRESULT CAviMux::FinishFile() {
  CAutoLock lock(&m_writeLock);
  // With no file ever started this is the initial S_OK; after a close it is the stored result.
  if (!m_writer) return m_finishResult;
  if (m_finished) return m_finishResult;
  m_finished = true;
  mcmedia::MediaStatus st = m_writer->Close();
  m_finishResult = st ? S_OK : Failed(sysfilters::HresultOfStatus(st));
  m_writer.reset();
  return m_finishResult;
}

HRESULT CAviMux::WriteChunk(int stream, const void* data, size_t size, bool keyFrame, uint32_t samples) {
  CAutoLock lock(&m_writeLock);
  if (!m_writer || m_finished || stream < 0) return VFW_E_WRONG_STATE;
  mcmedia::MediaStatus st = m_writer->Write(stream, data, size, keyFrame, samples);
  if (!st) return Failed(sysfilters::HresultOfStatus(st));
  return S_OK;
}

HRESULT CAviMux::InputEnded(int stream) {
  bool all = true;
  {
    CAutoLock lock(&m_writeLock);
    if (!m_writer || m_finished || stream < 0 || stream >= static_cast<int>(m_ended.size())) return S_OK;
    m_ended[stream] = true;
    m_writer->EndStream(stream).ok();
    // With two streams, the end of the first gives {true, false} and returns below; the end of the
    // second completes the file.
    for (bool e : m_ended) all = all && e;
  }
  if (!all) return S_OK;
  HRESULT hr = FinishFile();
  // Sent after the file is closed and with the write lock released, so the pin downstream is not
  // called under it.
  m_pOutput->DeliverEndOfStream();
  return hr;
}

STDMETHODIMP CAviMux::put_Mode(InterleavingMode mode) {
  if (mode < INTERLEAVE_NONE || mode > INTERLEAVE_NONE_BUFFERED) return E_INVALIDARG;
  CAutoLock lock(&m_stateLock);
  // StartFile reads the mode only when a file is opened, so a change in mid-file would have no
  // effect.
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  m_mode = mode;
  return S_OK;
}

STDMETHODIMP CAviMux::get_Mode(InterleavingMode* pMode) {
  if (!pMode) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  *pMode = m_mode;
  return S_OK;
}

STDMETHODIMP CAviMux::put_Interleaving(const REFERENCE_TIME* prtInterleave, const REFERENCE_TIME* prtPreroll) {
  CAutoLock lock(&m_stateLock);
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  // A null pointer leaves that setting as it was.
  if (prtInterleave) {
    if (*prtInterleave <= 0) return E_INVALIDARG;
    m_interleave = *prtInterleave;
  }
  if (prtPreroll) {
    if (*prtPreroll < 0) return E_INVALIDARG;
    m_preroll = *prtPreroll;
  }
  return S_OK;
}

STDMETHODIMP CAviMux::get_Interleaving(REFERENCE_TIME* prtInterleave, REFERENCE_TIME* prtPreroll) {
  if (!prtInterleave || !prtPreroll) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  *prtInterleave = m_interleave;
  *prtPreroll = m_preroll;
  return S_OK;
}
