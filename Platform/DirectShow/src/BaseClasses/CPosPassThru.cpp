#include <DirectShow/BaseClasses/CPosPassThru.h>

CPosPassThru::CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CUnknown(pName, pUnk), m_pPin(pPin) {
  if (!pPin && phr) *phr = E_POINTER;
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** ppMS) {
  *ppMS = nullptr;
  IPin* pConnected = nullptr;
  HRESULT hr = m_pPin->ConnectedTo(&pConnected);
  if (FAILED(hr)) return E_NOTIMPL;
  hr = pConnected->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(ppMS));
  pConnected->Release();
  return FAILED(hr) ? E_NOTIMPL : S_OK;
}

#define MC_PASS_SEEKING(call)                \
  IMediaSeeking* pMS = nullptr;              \
  HRESULT hr = GetPeerSeeking(&pMS);         \
  if (FAILED(hr)) return hr;                 \
  hr = pMS->call;                            \
  pMS->Release();                            \
  return hr

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* pCapabilities) { MC_PASS_SEEKING(GetCapabilities(pCapabilities)); }
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* pCapabilities) {
  MC_PASS_SEEKING(CheckCapabilities(pCapabilities));
}
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* pFormat) { MC_PASS_SEEKING(IsFormatSupported(pFormat)); }
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* pFormat) { MC_PASS_SEEKING(QueryPreferredFormat(pFormat)); }
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* pFormat) { MC_PASS_SEEKING(GetTimeFormat(pFormat)); }
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* pFormat) { MC_PASS_SEEKING(IsUsingTimeFormat(pFormat)); }
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* pFormat) { MC_PASS_SEEKING(SetTimeFormat(pFormat)); }
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* pDuration) { MC_PASS_SEEKING(GetDuration(pDuration)); }
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* pStop) { MC_PASS_SEEKING(GetStopPosition(pStop)); }
STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                             const GUID* pSourceFormat) {
  MC_PASS_SEEKING(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                        DWORD dwStopFlags) {
  MC_PASS_SEEKING(SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}
STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  MC_PASS_SEEKING(GetAvailable(pEarliest, pLatest));
}
STDMETHODIMP CPosPassThru::SetRate(double dRate) {
  if (dRate == 0.0) return E_INVALIDARG;
  MC_PASS_SEEKING(SetRate(dRate));
}
STDMETHODIMP CPosPassThru::GetRate(double* pdRate) { MC_PASS_SEEKING(GetRate(pdRate)); }
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* pllPreroll) { MC_PASS_SEEKING(GetPreroll(pllPreroll)); }

STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  // A renderer answers from what it rendered, in media time.
  LONGLONG stop = 0;
  if (SUCCEEDED(GetMediaTime(pCurrent, &stop))) return S_OK;
  MC_PASS_SEEKING(GetCurrentPosition(pCurrent));
}

STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  IMediaSeeking* pMS = nullptr;
  HRESULT hr = GetPeerSeeking(&pMS);
  if (FAILED(hr)) return hr;
  hr = pMS->GetPositions(pCurrent, pStop);
  pMS->Release();
  LONGLONG stop = 0;
  if (SUCCEEDED(hr) && pCurrent) GetMediaTime(pCurrent, &stop);
  return hr;
}

#undef MC_PASS_SEEKING

CRendererPosPassThru::CRendererPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CPosPassThru(pName, pUnk, phr, pPin) {}

HRESULT CRendererPosPassThru::RegisterMediaTime(IMediaSample* pMediaSample) {
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = pMediaSample->GetTime(&start, &stop);
  if (FAILED(hr)) return hr;
  return RegisterMediaTime(start, stop);
}

HRESULT CRendererPosPassThru::RegisterMediaTime(LONGLONG StartTime, LONGLONG EndTime) {
  CAutoLock cAutoLock(&m_PositionLock);
  m_StartMedia = StartTime;
  m_EndMedia = EndTime;
  m_bReset = FALSE;
  return NOERROR;
}

HRESULT CRendererPosPassThru::GetMediaTime(LONGLONG* pStartTime, LONGLONG* pEndTime) {
  CAutoLock cAutoLock(&m_PositionLock);
  if (m_bReset) return E_FAIL;
  LONGLONG current = m_StartMedia;
  LONGLONG stop = m_EndMedia;
  *pStartTime = current;
  if (pEndTime) *pEndTime = stop;
  return NOERROR;
}

HRESULT CRendererPosPassThru::ResetMediaTime() {
  CAutoLock cAutoLock(&m_PositionLock);
  m_StartMedia = 0;
  m_EndMedia = 0;
  m_bReset = TRUE;
  return NOERROR;
}

HRESULT CRendererPosPassThru::EOS() {
  LONGLONG stop = 0;
  IMediaSeeking* pMS = nullptr;
  HRESULT hr = GetPeerSeeking(&pMS);
  if (SUCCEEDED(hr)) {
    hr = pMS->GetStopPosition(&stop);
    pMS->Release();
  }
  if (SUCCEEDED(hr)) return RegisterMediaTime(stop, stop);
  return ResetMediaTime();
}
