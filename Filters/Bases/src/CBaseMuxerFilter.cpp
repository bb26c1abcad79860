#include "Bases/CBaseMuxerFilter.h"

#include <new>

namespace {
const DWORD kExitRequest = 1;
const DWORD kStepPeriodMs = 20;
}  // namespace

CBaseMuxerFilter::CBaseMuxerFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr)
    : CMultiInOutFilterBase(name, outer, clsid, phr), CAMThread(phr) {
  m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_stopEvent && phr) *phr = E_OUTOFMEMORY;
}

CBaseMuxerFilter::~CBaseMuxerFilter() {
  if (ThreadExists()) {
    SetEvent(m_stopEvent);
    CallWorker(kExitRequest);
    Close();
  }
  // The pins borrow the stop event for their queues.
  DeletePins();
  if (m_stopEvent) CloseHandle(m_stopEvent);
}

STDMETHODIMP CBaseMuxerFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IMuxerConfig) return GetInterface(static_cast<IMuxerConfig*>(this), ppv);
  if (riid == IID_IConfigInterleaving) return GetInterface(static_cast<IConfigInterleaving*>(this), ppv);
  return CMultiInOutFilterBase::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseMuxerFilter::GetWriteWhilePaused(LONG* value) {
  if (!value) return E_POINTER;
  CAutoLock lock(&m_settingsLock);
  *value = m_writeWhilePaused;
  return S_OK;
}

STDMETHODIMP CBaseMuxerFilter::SetWriteWhilePaused(LONG value) {
  CAutoLock lock(&m_settingsLock);
  m_writeWhilePaused = value;
  return S_OK;
}

STDMETHODIMP CBaseMuxerFilter::put_Mode(InterleavingMode mode) {
  m_mode = mode;
  for (CMixerInputPin* pin : m_inputs) static_cast<CBaseMuxerInputPin*>(pin)->SetCopy(IsQueuedMode());
  return S_OK;
}

STDMETHODIMP CBaseMuxerFilter::get_Mode(InterleavingMode* mode) {
  if (!mode) return E_POINTER;
  *mode = m_mode;
  return S_OK;
}

CMixerInputPin* CBaseMuxerFilter::CreateInputPin(LPCWSTR name, int id, HRESULT* phr) {
  return new (std::nothrow) CBaseMuxerInputPin(TEXT("Muxer input"), this, phr, name, id);
}

HRESULT CBaseMuxerFilter::ProcessSample(CMixerInputPin*, IMediaSample*) { return S_OK; }

HRESULT CBaseMuxerFilter::InputEndOfStream(CMixerInputPin* pin) {
  // Also in the queued modes the end comes only when every connected input has ended: the first
  // input to end must not make a writer report completion while the others still deliver.
  return CMultiInOutFilterBase::InputEndOfStream(pin);
}

HRESULT CBaseMuxerFilter::OnStartStreaming() {
  m_muxTime = 0;
  return S_OK;
}

STDMETHODIMP CBaseMuxerFilter::Pause() {
  CAutoLock lock(&m_filterLock);
  const BOOL fromStopped = m_State == State_Stopped;
  if (fromStopped) ResetEvent(m_stopEvent);
  HRESULT hr = CMultiInOutFilterBase::Pause();
  // The worker starts only after OnStartStreaming and the pins' Active have reset what MuxStep reads
  // (the pass time, the pins' queues and times): starting the thread orders those writes before it.
  if (SUCCEEDED(hr) && fromStopped && IsQueuedMode() && !ThreadExists() && !Create()) {
    SetEvent(m_stopEvent);
    CMultiInOutFilterBase::Stop();
    return E_FAIL;
  }
  return hr;
}

STDMETHODIMP CBaseMuxerFilter::Stop() {
  CAutoLock lock(&m_filterLock);
  SetEvent(m_stopEvent);
  if (ThreadExists()) {
    CallWorker(kExitRequest);
    Close();
  }
  // What is still queued was received while streaming: write it in time order rather than drop it.
  if (m_State != State_Stopped) {
    for (CMixerInputPin* pin : m_inputs) {
      if (pin->IsConnected()) static_cast<CBaseMuxerInputPin*>(pin)->FinishPending();
    }
    CAutoLock settings(&m_settingsLock);
    const BOOL write = m_State == State_Running || m_writeWhilePaused;
    for (;;) {
      CBaseMuxerInputPin* next = nullptr;
      REFERENCE_TIME nextStart = 0;
      for (CMixerInputPin* pin : m_inputs) {
        CBaseMuxerInputPin* muxPin = static_cast<CBaseMuxerInputPin*>(pin);
        if (!muxPin->IsConnected() || !muxPin->HasQueuedSample()) continue;
        REFERENCE_TIME start = muxPin->LastWrittenStop();
        if (!next || start < nextStart) {
          next = muxPin;
          nextStart = start;
        }
      }
      if (!next) break;
      IMediaSample* sample = next->TakeSample();
      if (!sample) break;
      REFERENCE_TIME start = 0, stop = 0;
      if (SUCCEEDED(sample->GetTime(&start, &stop))) next->SetLastWrittenStop(stop);
      if (write) {
        CAutoLock processing(&m_processingLock);
        ProcessSample(next, sample);
      }
      sample->Release();
    }
  }
  return CMultiInOutFilterBase::Stop();
}

DWORD CBaseMuxerFilter::ThreadProc() {
  for (;;) {
    DWORD request = 0;
    if (CheckRequest(&request)) {
      Reply(S_OK);
      break;
    }
    const DWORD begin = GetTickCount();
    if (!MuxStep()) break;
    const DWORD took = GetTickCount() - begin;
    Sleep(took < kStepPeriodMs ? kStepPeriodMs - took : 5);
  }
  return 0;
}

BOOL CBaseMuxerFilter::MuxStep() {
  const REFERENCE_TIME passStart = m_muxTime;
  REFERENCE_TIME latest = passStart;
  const FILTER_STATE state = m_State;
  LONG writeWhilePaused = 1;
  if (state == State_Paused) {
    CAutoLock lock(&m_settingsLock);
    writeWhilePaused = m_writeWhilePaused;
  }
  for (CMixerInputPin* pin : m_inputs) {
    CBaseMuxerInputPin* muxPin = static_cast<CBaseMuxerInputPin*>(pin);
    if (!muxPin->IsConnected()) continue;
    if (!muxPin->HasQueuedSample()) {
      // An input that has ended holds up nobody; one still streaming ends the pass.
      if (muxPin->IsEndOfStream()) continue;
      break;
    }
    while (muxPin->LastWrittenStop() <= passStart) {
      // Once the filter stops, what is still queued stays for Stop, which writes it in time order.
      if (WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0) {
        m_muxTime = latest;
        return TRUE;
      }
      IMediaSample* sample = muxPin->TakeSample();
      if (!sample) {
        if (muxPin->IsEndOfStream() || muxPin->IsFlushing() || m_mode == INTERLEAVE_CAPTURE) break;
        if (WaitForSingleObject(m_stopEvent, 5) == WAIT_OBJECT_0) {
          m_muxTime = latest;
          return TRUE;
        }
        continue;
      }
      REFERENCE_TIME start = 0, stop = 0;
      sample->GetTime(&start, &stop);
      muxPin->SetLastWrittenStop(stop);
      // A sample taken is written even when the stop comes meanwhile: Stop waits for this step and
      // writes the queues after it, so the order holds and nothing is lost.
      const BOOL writing = m_State == State_Running || (m_State == State_Paused && writeWhilePaused);
      if (writing) {
        CAutoLock processing(&m_processingLock);
        ProcessSample(muxPin, sample);
      } else if (m_State == State_Paused && !writeWhilePaused) {
        muxPin->AddPausedDuration(sample);
      }
      sample->Release();
      if (stop > latest) {
        latest = stop;
        break;
      }
    }
  }
  m_muxTime = latest;
  return TRUE;
}
