/*
 * Provides a clock that does not run backwards and a worker thread that signals events and
 * semaphores when their time comes. AdviseTime and AdvisePeriodic check their arguments and queue
 * an entry through AddAdvise, which starts the thread on first use. The thread fires what is due,
 * then sleeps on m_hWake until the next entry or a change. m_Lock guards the list, the time offset
 * and the abort flag. CSystemClock adds a class id to this base.
 */
#include <DirectShow/BaseClasses/CBaseReferenceClock.h>

#include <algorithm>
#include <cstdio>

namespace {
// How long the owner waits for the advise thread at destruction before giving up on it.
constexpr DWORD kAdviseThreadStopMs = 10000;
}

CBaseReferenceClock::CBaseReferenceClock(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr) : CUnknown(pName, pUnk) {
  // The advise thread starts with the first advise, once the derived clock is complete.
  m_hWake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // phr is written only on failure, so the caller must start it with a success code. Without the
  // event the clock still tells time, but AddAdvise refuses requests.
  if (!m_hWake && phr) *phr = E_OUTOFMEMORY;
}

CBaseReferenceClock::~CBaseReferenceClock() {
  HANDLE hThread;
  {
    CAutoLock lock(&m_Lock);
    hThread = m_hThread;
  }
  if (hThread) {
    {
      CAutoLock lock(&m_Lock);
      // The flag is set before the event, so the woken thread is sure to see it. The lock is given
      // up before the wait below, because the thread needs it to read the flag.
      m_bAbort = true;
    }
    SetEvent(m_hWake);
    if (WaitForSingleObject(m_hThread, kAdviseThreadStopMs) != WAIT_OBJECT_0) {
      std::fprintf(stderr, "CBaseReferenceClock: advise thread did not stop within %u ms\n", kAdviseThreadStopMs);
    } else {
      CloseHandle(m_hThread);
    }
  }
  if (m_hWake) CloseHandle(m_hWake);
}

STDMETHODIMP CBaseReferenceClock::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

REFERENCE_TIME CBaseReferenceClock::GetPrivateTime() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

STDMETHODIMP CBaseReferenceClock::GetTime(REFERENCE_TIME* pTime) {
  if (!pTime) return E_POINTER;
  CAutoLock lock(&m_Lock);
  REFERENCE_TIME now = GetPrivateTime() + m_rtDelta;
  HRESULT hr = S_OK;
  // Keeps reported time from going back. If the last value was 1000 and a negative delta brings
  // now to 700, callers get 1000 with S_FALSE until now passes 1000.
  if (now > m_rtLastGotTime) {
    m_rtLastGotTime = now;
  } else {
    hr = S_FALSE;
  }
  *pTime = m_rtLastGotTime;
  return hr;
}

HRESULT CBaseReferenceClock::SetTimeDelta(const REFERENCE_TIME& TimeDelta) {
  {
    CAutoLock lock(&m_Lock);
    // The argument is added to the offset and does not replace it: deltas of 50 and -20 leave 30.
    m_rtDelta += TimeDelta;
  }
  // A shifted clock changes when entries fall due, so the thread has to work out its wait again.
  SetEvent(m_hWake);
  return S_OK;
}

HRESULT CBaseReferenceClock::AddAdvise(REFERENCE_TIME time, REFERENCE_TIME period, HANDLE handle, DWORD_PTR* pCookie) {
  {
    CAutoLock lock(&m_Lock);
    if (!m_hWake) return E_OUTOFMEMORY;
    if (!m_hThread) {
      // The new thread blocks on m_Lock until this block ends, so its first pass already finds the
      // entry added below.
      m_hThread = CreateThread(nullptr, 0, &AdviseThreadFunction, this, 0, nullptr);
      if (!m_hThread) return E_OUTOFMEMORY;
    }
    DWORD_PTR cookie = m_nextCookie++;
    m_advises.push_back(Advise{cookie, time, period, handle});
    *pCookie = cookie;
  }
  SetEvent(m_hWake);
  return S_OK;
}

STDMETHODIMP CBaseReferenceClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                             DWORD_PTR* pdwAdviseCookie) {
  if (!pdwAdviseCookie) return E_POINTER;
  *pdwAdviseCookie = 0;
  REFERENCE_TIME when = baseTime + streamTime;
  // The sum is tested as well as its parts: a base of -500 with a stream time of 300 gives -200
  // and is refused. The cookie was cleared beforehand and stays 0 in that case.
  if (!hEvent || when <= 0 || when == MAXLONGLONG || streamTime < 0) return E_INVALIDARG;
  return AddAdvise(when, 0, hEvent, pdwAdviseCookie);
}

STDMETHODIMP CBaseReferenceClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                                 HSEMAPHORE hSemaphore, DWORD_PTR* pdwAdviseCookie) {
  if (!pdwAdviseCookie) return E_POINTER;
  *pdwAdviseCookie = 0;
  // A period of zero must not get through: AddAdvise uses it to mark a one-shot entry, which is
  // signalled with SetEvent and not as a semaphore.
  if (!hSemaphore || startTime <= 0 || periodTime <= 0 || startTime == MAXLONGLONG) return E_INVALIDARG;
  return AddAdvise(startTime, periodTime, hSemaphore, pdwAdviseCookie);
}

STDMETHODIMP CBaseReferenceClock::Unadvise(DWORD_PTR dwAdviseCookie) {
  CAutoLock lock(&m_Lock);
  auto it = std::find_if(m_advises.begin(), m_advises.end(),
                         [&](const Advise& a) { return a.cookie == dwAdviseCookie; });
  // A one-shot entry that has already fired is gone from the list, so cancelling it late gives
  // S_FALSE. The thread is not woken for a removal; at worst it wakes once with nothing due.
  if (it == m_advises.end()) return S_FALSE;
  m_advises.erase(it);
  return S_OK;
}

size_t CBaseReferenceClock::PendingAdvises() {
  CAutoLock lock(&m_Lock);
  return m_advises.size();
}

DWORD WINAPI CBaseReferenceClock::AdviseThreadFunction(LPVOID p) {
  return static_cast<CBaseReferenceClock*>(p)->AdviseThread();
}

DWORD CBaseReferenceClock::AdviseThread() {
  for (;;) {
    DWORD waitMs = INFINITE;
    {
      CAutoLock lock(&m_Lock);
      if (m_bAbort) break;
      REFERENCE_TIME now = GetPrivateTime() + m_rtDelta;
      // Fire everything that is due; a periodic advise fires once per elapsed period.
      for (size_t i = 0; i < m_advises.size();) {
        Advise& a = m_advises[i];
        if (a.time > now) {
          i++;
          continue;
        }
        if (a.period == 0) {
          SetEvent(a.handle);
          // Erasing moves the next entry into slot i, so the index is not advanced.
          m_advises.erase(m_advises.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        LONG count = 0;
        // Catches up after a delay: with time 100, period 50 and now 230, the time steps to 150,
        // 200 and 250, giving a count of 3 and the next firing at 250.
        while (a.time <= now) {
          a.time += a.period;
          count++;
        }
        ReleaseSemaphore(a.handle, count, nullptr);
        i++;
      }
      REFERENCE_TIME next = MAXLONGLONG;
      for (const Advise& a : m_advises) next = std::min(next, a.time);
      if (next != MAXLONGLONG) {
        // At least 1, as every entry left in the list lies after now. A delta of 20000 waits 2 ms
        // and 20001 waits 3.
        REFERENCE_TIME delta = next - now;
        // Round up to whole milliseconds so that the next pass finds the advise due.
        waitMs = static_cast<DWORD>((delta + 9999) / 10000);
      }
    }
    // The wait happens outside the lock so that other calls can get in. The event resets itself
    // but stays set until a wait consumes it, so a change made just before this line is not
    // missed.
    WaitForSingleObject(m_hWake, waitMs);
  }
  return 0;
}

CSystemClock::CSystemClock(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr) : CBaseReferenceClock(pName, pUnk, phr) {}

CUnknown* WINAPI CSystemClock::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  return new CSystemClock(L"System clock", pUnk, phr);
}

STDMETHODIMP CSystemClock::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
  return CBaseReferenceClock::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSystemClock::GetClassID(CLSID* pClsID) {
  if (!pClsID) return E_POINTER;
  *pClsID = CLSID_SystemClock;
  return S_OK;
}
