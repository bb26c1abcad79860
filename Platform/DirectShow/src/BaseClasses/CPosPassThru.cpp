/*
 * Forwards seeking calls to the IMediaSeeking interface of the pin connected to m_pPin, looking it
 * up for each call so that no reference to the peer is kept. The IMediaPosition methods convert
 * between seconds and 100-nanosecond units and then use the IMediaSeeking methods of the same
 * object. CRendererPosPassThru adds the times of the last registered sample, guarded by
 * m_PositionLock. GetCurrentPosition and GetPositions prefer those times and fall back on the
 * peer's answer when none are registered.
 */
#include <DirectShow/BaseClasses/CPosPassThru.h>

CPosPassThru::CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CUnknown(pName, pUnk), m_pPin(pPin) {
  if (!pPin && phr) *phr = E_POINTER;
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (riid == IID_IMediaPosition) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// On success the caller must release *ppMS. A missing connection and a peer without IMediaSeeking
// both come back as E_NOTIMPL.
HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** ppMS) {
  *ppMS = nullptr;
  IPin* pConnected = nullptr;
  HRESULT hr = m_pPin->ConnectedTo(&pConnected);
  if (FAILED(hr)) return E_NOTIMPL;
  hr = pConnected->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(ppMS));
  // The interface just obtained holds its own reference, so the pin itself can go.
  pConnected->Release();
  return FAILED(hr) ? E_NOTIMPL : S_OK;
}

// Expands to a whole method body: it declares pMS and hr and returns. It must therefore come last
// in a method and appear only once there, after any argument checks.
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
  // Only zero is refused here; a negative rate is left for the peer to judge.
  if (dRate == 0.0) return E_INVALIDARG;
  MC_PASS_SEEKING(SetRate(dRate));
}
STDMETHODIMP CPosPassThru::GetRate(double* pdRate) { MC_PASS_SEEKING(GetRate(pdRate)); }
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* pllPreroll) { MC_PASS_SEEKING(GetPreroll(pllPreroll)); }

STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  // A renderer answers from what it rendered, in media time.
  LONGLONG stop = 0;
  // Fails while no time is registered, for example after ResetMediaTime, and then the peer is
  // asked.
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
  // Replaces only the current position. The stop time goes to a local, so the caller keeps the
  // peer's stop position, and if no time is registered the peer's current position stays as well.
  if (SUCCEEDED(hr) && pCurrent) GetMediaTime(pCurrent, &stop);
  return hr;
}

#undef MC_PASS_SEEKING

namespace {
constexpr double kUnitsPerSecond = 10000000.0;
// The cast truncates toward zero, so half a unit is added away from zero first. For example,
// -0.00000006 s is -0.6 units, becomes -1.1 and yields -1 instead of 0.
LONGLONG ToUnits(REFTIME seconds) { return static_cast<LONGLONG>(seconds * kUnitsPerSecond + (seconds < 0 ? -0.5 : 0.5)); }
}  // namespace

// Reports no type information, in line with the E_NOTIMPL answers of the other IDispatch methods.
STDMETHODIMP CPosPassThru::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}
STDMETHODIMP CPosPassThru::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP CPosPassThru::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP CPosPassThru::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

STDMETHODIMP CPosPassThru::get_Duration(REFTIME* plength) {
  if (!plength) return E_POINTER;
  LONGLONG d = 0;
  HRESULT hr = GetDuration(&d);
  // 25,000,000 units give 2.5 seconds. The division assumes that the peer reports in media time,
  // and on failure *plength is left untouched.
  if (SUCCEEDED(hr)) *plength = static_cast<double>(d) / kUnitsPerSecond;
  return hr;
}

STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME llTime) {
  LONGLONG t = ToUnits(llTime);
  // The null stop pointer goes with AM_SEEKING_NoPositioning, so the stop position does not move.
  return SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* pllTime) {
  if (!pllTime) return E_POINTER;
  LONGLONG t = 0;
  HRESULT hr = GetCurrentPosition(&t);
  if (SUCCEEDED(hr)) *pllTime = static_cast<double>(t) / kUnitsPerSecond;
  return hr;
}

STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* pllTime) {
  if (!pllTime) return E_POINTER;
  LONGLONG t = 0;
  HRESULT hr = GetStopPosition(&t);
  if (SUCCEEDED(hr)) *pllTime = static_cast<double>(t) / kUnitsPerSecond;
  return hr;
}

STDMETHODIMP CPosPassThru::put_StopTime(REFTIME llTime) {
  LONGLONG t = ToUnits(llTime);
  // Mirror image of put_CurrentPosition: only the stop position changes.
  return SetPositions(nullptr, AM_SEEKING_NoPositioning, &t, AM_SEEKING_AbsolutePositioning);
}

STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* pllTime) {
  if (!pllTime) return E_POINTER;
  LONGLONG t = 0;
  HRESULT hr = GetPreroll(&t);
  if (SUCCEEDED(hr)) *pllTime = static_cast<double>(t) / kUnitsPerSecond;
  return hr;
}

STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME) { return E_NOTIMPL; }

STDMETHODIMP CPosPassThru::put_Rate(double dRate) { return SetRate(dRate); }

STDMETHODIMP CPosPassThru::get_Rate(double* pdRate) { return GetRate(pdRate); }

STDMETHODIMP CPosPassThru::CanSeekForward(LONG* pCanSeekForward) {
  if (!pCanSeekForward) return E_POINTER;
  DWORD caps = AM_SEEKING_CanSeekForwards;
  // Any answer but S_OK, including E_NOTIMPL when nothing is connected, is reported as not
  // seekable rather than as an error.
  HRESULT hr = CheckCapabilities(&caps);
  *pCanSeekForward = hr == S_OK ? -1 : 0;  // OATRUE / OAFALSE
  return S_OK;
}

STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* pCanSeekBackward) {
  if (!pCanSeekBackward) return E_POINTER;
  DWORD caps = AM_SEEKING_CanSeekBackwards;
  HRESULT hr = CheckCapabilities(&caps);
  *pCanSeekBackward = hr == S_OK ? -1 : 0;
  return S_OK;
}

HRESULT WINAPI CreatePosPassThru(LPUNKNOWN pAgg, BOOL bRenderer, IPin* pPin, IUnknown** ppPassThru) {
  if (!pPin || !ppPassThru) return E_POINTER;
  *ppPassThru = nullptr;
  HRESULT hr = S_OK;
  CPosPassThru* p = bRenderer ? new CRendererPosPassThru(L"Renderer position", pAgg, &hr, pPin)
                              : new CPosPassThru(L"Position", pAgg, &hr, pPin);
  // A constructor cannot return an error, so it reports through hr and the half-built object is
  // deleted here.
  if (FAILED(hr)) {
    delete p;
    return hr;
  }
  // Returns the object's own IUnknown. With pAgg set, a plain QueryInterface would be answered by
  // the outer object, which would then have no hold on this one.
  return p->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppPassThru));
}

CRendererPosPassThru::CRendererPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CPosPassThru(pName, pUnk, phr, pPin) {}

HRESULT CRendererPosPassThru::RegisterMediaTime(IMediaSample* pMediaSample) {
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = pMediaSample->GetTime(&start, &stop);
  // A sample without a time stamp leaves the previously registered position in place.
  if (FAILED(hr)) return hr;
  return RegisterMediaTime(start, stop);
}

HRESULT CRendererPosPassThru::RegisterMediaTime(LONGLONG StartTime, LONGLONG EndTime) {
  // Both times and the flag change under one lock, so GetMediaTime cannot pair the start of one
  // sample with the end of another.
  CAutoLock cAutoLock(&m_PositionLock);
  m_StartMedia = StartTime;
  m_EndMedia = EndTime;
  m_bReset = FALSE;
  return NOERROR;
}

HRESULT CRendererPosPassThru::GetMediaTime(LONGLONG* pStartTime, LONGLONG* pEndTime) {
  CAutoLock cAutoLock(&m_PositionLock);
  // E_FAIL is the signal for the callers to use the peer's position.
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
  // The flag is needed because 0 is itself a valid position and cannot stand for "none".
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
  // Both times become the stop position, so the reported position reaches the end. If the last
  // sample started at 99,600,000 and the stop is 100,000,000, the latter is now reported. Without
  // a stop position the times are reset and the peer is asked instead.
  if (SUCCEEDED(hr)) return RegisterMediaTime(stop, stop);
  return ResetMediaTime();
}
