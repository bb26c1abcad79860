/*
 * Sends EC_COMPLETE for an input pin whose stream ends in its filter. EndOfStream records the end
 * and notifies at once if the filter is running; otherwise Run does it later. m_bCompleteNotified
 * prevents a second event within one run, and EndFlush and Active clear both flags for new data.
 */
#include <DirectShow/BaseClasses/CRenderedInputPin.h>

CRenderedInputPin::CRenderedInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                                     LPCWSTR pName)
    : CBaseInputPin(pObjectName, pFilter, pLock, phr, pName) {}

STDMETHODIMP CRenderedInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr == S_OK) {
    CAutoLock lck(m_pLock);
    m_bAtEndOfStream = TRUE;
    FILTER_STATE fs;
    // The zero timeout avoids waiting for a state change while m_pLock is held.
    m_pFilter->GetState(0, &fs);
    if (fs == State_Running) DoCompleteHandling();
  }
  return hr;
}

STDMETHODIMP CRenderedInputPin::EndFlush() {
  CAutoLock lck(m_pLock);
  m_bAtEndOfStream = FALSE;
  m_bCompleteNotified = FALSE;
  return CBaseInputPin::EndFlush();
}

HRESULT CRenderedInputPin::Active() {
  m_bAtEndOfStream = FALSE;
  m_bCompleteNotified = FALSE;
  return CBaseInputPin::Active();
}

HRESULT CRenderedInputPin::Run(REFERENCE_TIME) {
  // An end of stream received while paused completes now.
  m_bCompleteNotified = FALSE;
  if (m_bAtEndOfStream) DoCompleteHandling();
  return S_OK;
}

void CRenderedInputPin::DoCompleteHandling() {
  if (!m_bCompleteNotified) {
    m_bCompleteNotified = TRUE;
    m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0);
  }
}
