/*
 * Implements IMediaSeeking for a source that holds its own start, stop, duration and rate, with
 * media time as the sole format. The values are read and written under m_pLock, a lock supplied by
 * the creator. SetPositions and SetRate first store the new values and then call ChangeStart,
 * ChangeStop or ChangeRate, where the source acts on them.
 */
#include <DirectShow/BaseClasses/CSourceSeeking.h>

// Duration and stop begin at 0, so the source has to fill them in before the answers mean
// anything. The lock is only pointed to and must outlive this object.
CSourceSeeking::CSourceSeeking(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT*, CCritSec* pLock)
    : CUnknown(pName, pUnk),
      m_rtDuration(0),
      m_rtStop(0),
      m_dwSeekingCaps(AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanSeekAbsolute |
                      AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration),
      m_pLock(pLock) {}

STDMETHODIMP CSourceSeeking::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSourceSeeking::IsFormatSupported(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::QueryPreferredFormat(GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::SetTimeFormat(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CSourceSeeking::IsUsingTimeFormat(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::GetTimeFormat(GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pDuration = m_rtDuration;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetStopPosition(LONGLONG* pStop) {
  if (!pStop) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pStop = m_rtStop;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pCurrent = m_rtStart;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  *pCapabilities = m_dwSeekingCaps;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::CheckCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  // Saved because the next line overwrites the request. Asking for forward seeking plus a
  // capability that is not in m_dwSeekingCaps returns just the forward bit and S_FALSE; asking for
  // the missing one alone returns 0 and E_FAIL.
  DWORD wanted = *pCapabilities;
  *pCapabilities &= m_dwSeekingCaps;
  if (*pCapabilities == wanted) return S_OK;
  return *pCapabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP CSourceSeeking::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                               const GUID* pSourceFormat) {
  if (!pTarget) return E_POINTER;
  // A null format stands for the current one, which is media time, so each accepted conversion is
  // a plain copy.
  bool targetOk = !pTargetFormat || IsEqualGUID(*pTargetFormat, TIME_FORMAT_MEDIA_TIME);
  bool sourceOk = !pSourceFormat || IsEqualGUID(*pSourceFormat, TIME_FORMAT_MEDIA_TIME);
  if (!targetOk || !sourceOk) return E_INVALIDARG;
  *pTarget = Source;
  return S_OK;
}

// Works on local copies and stores them only after the range check, so a rejected call changes
// nothing.
STDMETHODIMP CSourceSeeking::SetPositions(LONGLONG* pCurrent, DWORD CurrentFlags, LONGLONG* pStop, DWORD StopFlags) {
  DWORD startBits = CurrentFlags & AM_SEEKING_PositioningBitsMask;
  DWORD stopBits = StopFlags & AM_SEEKING_PositioningBitsMask;
  if ((startBits && !pCurrent) || (stopBits && !pStop)) return E_POINTER;
  REFERENCE_TIME start, stop;
  {
    CAutoLock lock(m_pLock);
    start = m_rtStart;
    stop = m_rtStop;
    if (startBits == AM_SEEKING_AbsolutePositioning) start = *pCurrent;
    else if (startBits == AM_SEEKING_RelativePositioning) start += *pCurrent;
    else if (startBits == AM_SEEKING_IncrementalPositioning) return E_INVALIDARG;
    // An incremental stop counts from the new start, a relative one from the old stop. With start
    // 10 and stop 50, moving the start to 20 and passing 5 gives 25 or 55.
    if (stopBits == AM_SEEKING_AbsolutePositioning) stop = *pStop;
    else if (stopBits == AM_SEEKING_IncrementalPositioning) stop = start + *pStop;
    else if (stopBits == AM_SEEKING_RelativePositioning) stop += *pStop;
    if (start < 0 || (stopBits && stop < start)) return E_INVALIDARG;
    if (startBits) m_rtStart = start;
    if (stopBits) m_rtStop = stop;
    // Done after storing, so the caller gets the resulting absolute position even if an offset was
    // passed in.
    if (pCurrent && (CurrentFlags & AM_SEEKING_ReturnTime)) *pCurrent = m_rtStart;
    if (pStop && (StopFlags & AM_SEEKING_ReturnTime)) *pStop = m_rtStop;
  }
  HRESULT hr = S_OK;
  // Called outside the lock scope above, so a handler may wait for a thread that needs m_pLock. If
  // ChangeStop fails, ChangeStart is skipped, but the stored positions remain.
  if (stopBits) hr = ChangeStop();
  if (SUCCEEDED(hr) && startBits) hr = ChangeStart();
  return hr;
}

STDMETHODIMP CSourceSeeking::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  CAutoLock lock(m_pLock);
  if (pCurrent) *pCurrent = m_rtStart;
  if (pStop) *pStop = m_rtStop;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  CAutoLock lock(m_pLock);
  // The whole range from 0 to the duration counts as available.
  if (pEarliest) *pEarliest = 0;
  if (pLatest) *pLatest = m_rtDuration;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::SetRate(double dRate) {
  // Zero and reverse playback are refused.
  if (dRate <= 0.0) return E_INVALIDARG;
  {
    CAutoLock lock(m_pLock);
    m_dRateSeeking = dRate;
  }
  // Runs after the lock is released; the new rate stays stored even if this fails.
  return ChangeRate();
}

STDMETHODIMP CSourceSeeking::GetRate(double* pdRate) {
  if (!pdRate) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pdRate = m_dRateSeeking;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetPreroll(LONGLONG* pPreroll) {
  if (!pPreroll) return E_POINTER;
  *pPreroll = 0;
  return S_OK;
}
