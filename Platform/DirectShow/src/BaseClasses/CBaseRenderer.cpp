/*
 * Takes one sample at a time from upstream, holds it until the reference clock reaches its start,
 * then passes it to DoRenderSample on the thread that delivered it. The pin forwards samples,
 * flushes and end of stream to the filter, which does the work. The interface lock orders state
 * changes and flushes; the renderer lock guards the held sample and the streaming flags, and
 * methods here that take both take the interface lock first. Stop, Pause, Run and flushes steer a
 * waiting Receive through two events. End of stream is reported after the last sample and, with a
 * clock, not before that sample's end time.
 */
#include <DirectShow/BaseClasses/CBaseRenderer.h>

#include "WideString.h"

CRendererInputPin::CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR pPinName)
    : CBaseInputPin(L"Renderer pin", pRenderer, pRenderer->InterfaceLock(), phr, pPinName),
      m_pRenderer(pRenderer) {}

STDMETHODIMP CRendererInputPin::EndOfStream() {
  CAutoLock cRendererLock(m_pRenderer->InterfaceLock());
  // Any answer but NOERROR, success codes such as S_FALSE included, keeps the call from the
  // renderer.
  HRESULT hr = CheckStreaming();
  if (hr != NOERROR) return hr;
  return m_pRenderer->EndOfStream();
}

// The base pin enters the flush before the renderer and, in EndFlush, leaves it after the
// renderer, so the pin's flush encloses the renderer's.
STDMETHODIMP CRendererInputPin::BeginFlush() {
  CAutoLock cRendererLock(m_pRenderer->InterfaceLock());
  CBaseInputPin::BeginFlush();
  return m_pRenderer->BeginFlush();
}

STDMETHODIMP CRendererInputPin::EndFlush() {
  CAutoLock cRendererLock(m_pRenderer->InterfaceLock());
  HRESULT hr = m_pRenderer->EndFlush();
  if (SUCCEEDED(hr)) hr = CBaseInputPin::EndFlush();
  return hr;
}

// Runs without the interface lock, because the renderer may block here until the sample's time.
// Stop and BeginFlush need that lock to wake it, so holding it would deadlock them.
STDMETHODIMP CRendererInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = m_pRenderer->Receive(pSample);
  if (FAILED(hr)) {
    // An error while streaming stops the stream: report it once and refuse what follows.
    CAutoLock cSampleLock(m_pRenderer->InterfaceLock());
    // A failure caused by a stop, a flush or an ended stream is expected and is not reported as an
    // abort.
    if (!IsStopped() && !IsFlushing() && !m_pRenderer->IsEndOfStream() && !m_bRunTimeError) {
      m_pRenderer->NotifyEvent(EC_ERRORABORT, hr, 0);
      m_bRunTimeError = TRUE;
    }
  }
  return hr;
}

STDMETHODIMP CRendererInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  return CBaseInputPin::NewSegment(tStart, tStop, dRate);
}

HRESULT CRendererInputPin::BreakConnect() {
  HRESULT hr = m_pRenderer->BreakConnect();
  if (FAILED(hr)) return hr;
  return CBaseInputPin::BreakConnect();
}

// The renderer goes first and can refuse: its failure returns before the base pin completes the
// connection.
HRESULT CRendererInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pRenderer->CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(pReceivePin);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBaseInputPin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  return m_pRenderer->SetMediaType(pmt);
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* pmt) { return m_pRenderer->CheckMediaType(pmt); }

HRESULT CRendererInputPin::Active() { return NOERROR; }

HRESULT CRendererInputPin::Inactive() {
  // Clearing the flag lets the next streaming session report an error of its own.
  m_bRunTimeError = FALSE;
  return CBaseInputPin::Inactive();
}

// The string is a new task memory block that the caller frees with CoTaskMemFree. FindPin compares
// against the same literal, so the two must change together.
STDMETHODIMP CRendererInputPin::QueryId(LPWSTR* Id) {
  if (!Id) return E_POINTER;
  *Id = CoTaskDupWideString(L"In");
  return *Id ? S_OK : E_OUTOFMEMORY;
}

CBaseRenderer::CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(pName, pUnk, &m_InterfaceLock, RenderClass, phr) {
  Ready();
}

CBaseRenderer::~CBaseRenderer() {
  // The timer thread uses this object, so it is joined before any member goes away. The position
  // object was built with the pin pointer and is deleted before the pin.
  StopEndOfStreamTimer();
  ClearPendingSample();
  delete m_pPosition;
  delete m_pInputPin;
}

STDMETHODIMP CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
    CAutoLock cObjectCreationLock(&m_InterfaceLock);
    if (!m_pPosition) {
      HRESULT hr = S_OK;
      // Called for its side effect: it creates m_pInputPin, which the next line passes on. It
      // takes the interface lock a second time on this thread, so that lock must be recursive.
      GetPin(0);
      m_pPosition = new CRendererPosPassThru(L"Renderer position", CBaseFilter::GetOwner(), &hr, m_pInputPin);
    }
    return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
  }
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Creates the single pin on first use and keeps ownership. The pointer comes back without an added
// reference; FindPin adds one for its caller.
CBasePin* CBaseRenderer::GetPin(int n) {
  CAutoLock cObjectCreationLock(&m_InterfaceLock);
  if (n != 0) return nullptr;
  if (!m_pInputPin) {
    HRESULT hr = S_OK;
    m_pInputPin = new CRendererInputPin(this, &hr, L"In");
  }
  return m_pInputPin;
}

STDMETHODIMP CBaseRenderer::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (!Id || !ppPin) return E_POINTER;
  if (std::wcscmp(Id, L"In") == 0) {
    *ppPin = GetPin(0);
    (*ppPin)->AddRef();
    return S_OK;
  }
  *ppPin = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT CBaseRenderer::BreakConnect() {
  CAutoLock cSampleLock(&m_RendererLock);
  return NOERROR;
}

// S_OK means render now and S_FALSE means wait for the start time. A sample with a start but no
// stop still waits, since VFW_S_NO_STOP_TIME is a success code.
HRESULT CBaseRenderer::GetSampleTimes(IMediaSample* pMediaSample, REFERENCE_TIME* pStartTime,
                                      REFERENCE_TIME* pEndTime) {
  HRESULT hr = pMediaSample->GetTime(pStartTime, pEndTime);
  if (FAILED(hr)) return S_OK;  // no time: render at once
  if (!m_pClock) return S_OK;
  return S_FALSE;  // wait for the clock
}

// Callers hold the renderer lock. Resetting the event drops a signal that has already fired, and
// clearing m_bSampleScheduled lets Run schedule the same held sample again.
void CBaseRenderer::CancelNotification() {
  if (m_dwAdvise && m_pClock) m_pClock->Unadvise(m_dwAdvise);
  m_dwAdvise = 0;
  m_RenderEvent.Reset();
  m_bSampleScheduled = false;
}

void CBaseRenderer::ClearPendingSample() {
  CAutoLock cRendererLock(&m_RendererLock);
  if (m_pMediaSample) {
    m_pMediaSample->Release();
    m_pMediaSample = nullptr;
  }
}

HRESULT CBaseRenderer::ScheduleSampleLocked() {
  // Called with the renderer lock held while running and a sample is waiting.
  if (!m_pMediaSample || m_bSampleScheduled) return S_OK;
  REFERENCE_TIME start = 0, end = 0;
  HRESULT hr = GetSampleTimes(m_pMediaSample, &start, &end);
  m_bSampleScheduled = true;
  if (FAILED(hr)) return hr;
  if (hr == S_OK) {
    m_RenderEvent.Set();
    return S_OK;
  }
  m_SignalTime = end;
  // The clock adds the two times: with m_tStart 10,000,000 and start 5,000,000 the event is set at
  // 15,000,000, in units of 100 ns.
  hr = m_pClock->AdviseTime(m_tStart, start, static_cast<HEVENT>(static_cast<HANDLE>(m_RenderEvent)), &m_dwAdvise);
  if (FAILED(hr)) {
    // A time already passed or out of range: render at once.
    m_dwAdvise = 0;
    m_RenderEvent.Set();
  }
  return S_OK;
}

HRESULT CBaseRenderer::Receive(IMediaSample* pSample) {
  {
    CAutoLock cSampleLock(&m_RendererLock);
    // The call names the base class because the pin's own Receive override calls this method and
    // would recurse.
    HRESULT hr = m_pInputPin->CBaseInputPin::Receive(pSample);
    if (hr != NOERROR) return hr;
    if (m_bEOS) return VFW_E_SAMPLE_REJECTED_EOS;
    // Only one sample can be held, so a second delivery before the first is taken is an error.
    if (m_pMediaSample) return E_UNEXPECTED;
    REFERENCE_TIME start = 0, stop = 0;
    // Remembers the stream time at which this sample ends; SendEndOfStream waits for it if the
    // stream ends here.
    if (SUCCEEDED(pSample->GetTime(&start, &stop))) m_SignalTime = stop;
    m_pMediaSample = pSample;
    m_pMediaSample->AddRef();
    OnReceiveFirstSample(pSample);
    // While paused the sample is only held; Run schedules it later.
    if (m_State == State_Running) ScheduleSampleLocked();
    // A pause from stopped completes with the first sample.
    Ready();
  }

  // Wait outside every lock for the sample's time, a stop or a flush.
  HANDLE handles[2] = {m_ThreadSignal, m_RenderEvent};
  for (;;) {
    DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    // With both events set the wait reports the lower index, so a stop or flush wins over
    // rendering.
    if (result == WAIT_OBJECT_0) {
      ClearPendingSample();
      return VFW_E_STATE_CHANGED;
    }
    CAutoLock cSampleLock(&m_RendererLock);
    // A pause while waiting re-armed the wait: go on waiting for the next run.
    if (m_State != State_Running || !m_bSampleScheduled) continue;
    break;
  }

  IMediaSample* pRender = nullptr;
  {
    CAutoLock cSampleLock(&m_RendererLock);
    // Moves the held reference into pRender under the lock, so a flush from here on cannot release
    // the sample being rendered. A flush that came just before leaves null, and the call ends
    // without rendering.
    pRender = m_pMediaSample;
    m_pMediaSample = nullptr;
    m_dwAdvise = 0;
    m_bSampleScheduled = false;
  }
  if (!pRender) return VFW_E_STATE_CHANGED;
  OnRenderStart(pRender);
  if (m_pPosition) {
    REFERENCE_TIME start = 0, stop = 0;
    if (SUCCEEDED(pRender->GetTime(&start, &stop))) {
      // Sample times are relative to the segment: a start of 2 s in a segment beginning at 10 s is
      // registered as 12 s.
      REFERENCE_TIME segment = m_pInputPin->CurrentStartTime();
      m_pPosition->RegisterMediaTime(start + segment, stop + segment);
    }
  }
  HRESULT hr = DoRenderSample(pRender);
  OnRenderEnd(pRender);
  pRender->Release();
  InterlockedIncrement(&m_cRendered);

  // End of stream that came while this sample waited goes out now.
  CAutoLock cSampleLock(&m_RendererLock);
  if (m_bEOS && !m_bEOSDelivered && m_State == State_Running) SendEndOfStream();
  return hr;
}

// Reports completion at most once until a flush, a stop or a new start clears m_bEOSDelivered. It
// takes the renderer lock itself, also when SendEndOfStream already holds it, so that lock must be
// recursive too.
HRESULT CBaseRenderer::NotifyEndOfStream() {
  CAutoLock cSampleLock(&m_RendererLock);
  if (m_bEOSDelivered || !m_bStreaming) return NOERROR;
  m_bEOSDelivered = TRUE;
  if (m_pPosition) m_pPosition->EOS();
  return NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT CBaseRenderer::SendEndOfStream() {
  // Called with the renderer lock held, while running and with no sample waiting.
  if (!m_bEOS || m_bEOSDelivered || m_EndOfStreamTimer.joinable()) return NOERROR;
  if (m_pMediaSample) return NOERROR;
  REFERENCE_TIME now = 0;
  // With m_tStart 10,000,000 and m_SignalTime 5,000,000 the end is due at 15,000,000: at
  // 12,000,000 a timer is started, at 15,000,000 or later the graph is told at once.
  if (!m_pClock || FAILED(m_pClock->GetTime(&now)) || m_tStart + m_SignalTime <= now) {
    return NotifyEndOfStream();
  }
  // The last sample's end is still ahead: tell the graph when the clock reaches it.
  m_EndOfStreamTimerEvent.Reset();
  HRESULT hr = m_pClock->AdviseTime(m_tStart, m_SignalTime,
                                    static_cast<HEVENT>(static_cast<HANDLE>(m_EndOfStreamTimerEvent)),
                                    &m_EndOfStreamAdvise);
  if (FAILED(hr)) return NotifyEndOfStream();
  // A separate thread waits, so neither the caller nor the renderer lock is held up. It stays
  // joinable after it has fired until StopEndOfStreamTimer joins it, and meanwhile the check at
  // the top prevents a second timer.
  m_EndOfStreamTimer = std::thread([this] {
    HANDLE handles[2] = {m_EndOfStreamCancel, m_EndOfStreamTimerEvent};
    if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) NotifyEndOfStream();
  });
  return NOERROR;
}

// Must be called without the renderer lock: the timer thread may be about to take it in
// NotifyEndOfStream, and the join would never return. The cancel event is reset only after the
// join, ready for the next timer.
void CBaseRenderer::StopEndOfStreamTimer() {
  if (m_EndOfStreamTimer.joinable()) {
    m_EndOfStreamCancel.Set();
    m_EndOfStreamTimer.join();
    m_EndOfStreamCancel.Reset();
  }
  if (m_EndOfStreamAdvise && m_pClock) m_pClock->Unadvise(m_EndOfStreamAdvise);
  m_EndOfStreamAdvise = 0;
}

HRESULT CBaseRenderer::EndOfStream() {
  // Called with the interface lock held by the pin.
  if (m_State == State_Stopped) return NOERROR;
  CAutoLock cSampleLock(&m_RendererLock);
  m_bEOS = TRUE;
  // A pause waiting for its first sample must also complete when the stream ends without one. If
  // paused, the notification itself is left to Run.
  Ready();
  if (m_State == State_Running) SendEndOfStream();
  return NOERROR;
}

HRESULT CBaseRenderer::BeginFlush() {
  {
    CAutoLock cSampleLock(&m_RendererLock);
    // Release a Receive waiting for its time; the sample is dropped.
    m_ThreadSignal.Set();
    CancelNotification();
  }
  // Outside the renderer lock, which the timer thread may need before it can be joined.
  StopEndOfStreamTimer();
  ClearPendingSample();
  // The held sample is gone, so the pause is incomplete again until a new sample or end of stream
  // arrives.
  if (m_State == State_Paused) NotReady();
  return NOERROR;
}

HRESULT CBaseRenderer::EndFlush() {
  CAutoLock cSampleLock(&m_RendererLock);
  if (m_pPosition) m_pPosition->ResetMediaTime();
  // Until this reset any Receive that reaches its wait returns at once, so it has to come before
  // new samples are accepted.
  m_ThreadSignal.Reset();
  m_bEOS = FALSE;
  m_bEOSDelivered = FALSE;
  m_bStreaming = m_State != State_Stopped;
  return NOERROR;
}

STDMETHODIMP CBaseRenderer::Stop() {
  CAutoLock cRendererLock(&m_InterfaceLock);
  if (m_State == State_Stopped) return NOERROR;
  {
    CAutoLock cSampleLock(&m_RendererLock);
    // Wakes a Receive that is waiting for its time. The signal stays set while stopped; Pause from
    // stopped resets it.
    m_ThreadSignal.Set();
    CancelNotification();
    m_bStreaming = FALSE;
  }
  StopEndOfStreamTimer();
  {
    CAutoLock cSampleLock(&m_RendererLock);
    CBaseFilter::Stop();
  }
  ClearPendingSample();
  OnStopStreaming();
  {
    CAutoLock cSampleLock(&m_RendererLock);
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
  }
  if (m_pPosition) m_pPosition->ResetMediaTime();
  Ready();
  return NOERROR;
}

// From stopped it starts a fresh session and returns S_FALSE until a first sample arrives. From
// running it keeps a waiting sample for the next Run.
STDMETHODIMP CBaseRenderer::Pause() {
  CAutoLock cRendererLock(&m_InterfaceLock);
  FILTER_STATE oldState = m_State;
  if (oldState == State_Paused) return CheckReady() ? S_OK : S_FALSE;
  // Done before the renderer lock is taken, since it joins a thread that may want that lock.
  if (oldState == State_Running) StopEndOfStreamTimer();
  if (oldState == State_Stopped) {
    CAutoLock cSampleLock(&m_RendererLock);
    m_cRendered = 0;
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    m_ThreadSignal.Reset();
    m_bStreaming = TRUE;
    OnStartStreaming();
  }
  CAutoLock cSampleLock(&m_RendererLock);
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  if (oldState == State_Running) {
    // A sample waiting for its time waits again for the next run.
    CancelNotification();
  }
  // Without a connection or with the stream already over, the pause completes now.
  if (m_pMediaSample || m_bEOS || !m_pInputPin || !m_pInputPin->IsConnected()) {
    Ready();
    return S_OK;
  }
  if (oldState == State_Stopped) {
    NotReady();
    return S_FALSE;
  }
  return CheckReady() ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseRenderer::Run(REFERENCE_TIME StartTime) {
  CAutoLock cRendererLock(&m_InterfaceLock);
  if (m_State == State_Running) return NOERROR;
  // State and start time change under the renderer lock that Receive reads them under.
  CAutoLock cSampleLock(&m_RendererLock);
  HRESULT hr = CBaseFilter::Run(StartTime);
  if (FAILED(hr)) return hr;
  // A sample held through the pause is scheduled against the new start time; without one this does
  // nothing.
  ScheduleSampleLocked();
  if (m_bEOS) SendEndOfStream();
  return NOERROR;
}

// Waits up to dwMSecs only when paused. If the pause has not completed by then, the state is still
// returned, with VFW_S_STATE_INTERMEDIATE.
STDMETHODIMP CBaseRenderer::GetState(DWORD dwMSecs, FILTER_STATE* State) {
  if (!State) return E_POINTER;
  if (m_State == State_Paused && !m_evComplete.Wait(dwMSecs)) {
    *State = m_State;
    return VFW_S_STATE_INTERMEDIATE;
  }
  *State = m_State;
  return NOERROR;
}
