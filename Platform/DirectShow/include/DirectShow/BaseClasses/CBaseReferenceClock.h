// A reference clock with one-shot and periodic advises served by an advise thread.
#pragma once

#include "CCritSec.h"
#include "CUnknown.h"

#include <vector>

class CBaseReferenceClock : public CUnknown, public IReferenceClock {
 public:
  CBaseReferenceClock(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
  ~CBaseReferenceClock() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Never goes backwards: S_FALSE when the time has not moved since the last call.
  STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override;
  // Sets the event once the clock reaches baseTime + streamTime.
  STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                          DWORD_PTR* pdwAdviseCookie) override;
  // Releases the semaphore once per period from startTime on.
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                              DWORD_PTR* pdwAdviseCookie) override;
  // S_FALSE when the cookie is unknown (already fired or removed).
  STDMETHODIMP Unadvise(DWORD_PTR dwAdviseCookie) override;

  // The clock's own time source; the default is the monotonic system counter.
  virtual REFERENCE_TIME GetPrivateTime();
  // Moves the clock by a delta (positive: forward).
  HRESULT SetTimeDelta(const REFERENCE_TIME& TimeDelta);
  // Number of advises waiting.
  size_t PendingAdvises();

 protected:
  CCritSec m_Lock;
  REFERENCE_TIME m_rtPrivateTime = 0;
  REFERENCE_TIME m_rtLastGotTime = 0;

 private:
  struct Advise {
    DWORD_PTR cookie;
    REFERENCE_TIME time;
    REFERENCE_TIME period;  // 0 for a one-shot advise
    HANDLE handle;
  };
  static DWORD WINAPI AdviseThreadFunction(LPVOID p);
  DWORD AdviseThread();
  HRESULT AddAdvise(REFERENCE_TIME time, REFERENCE_TIME period, HANDLE handle, DWORD_PTR* pCookie);

  std::vector<Advise> m_advises;
  DWORD_PTR m_nextCookie = 1;
  HANDLE m_hWake = nullptr;
  HANDLE m_hThread = nullptr;
  bool m_bAbort = false;
  REFERENCE_TIME m_rtDelta = 0;
};

// The clock of the running system: the graph's default clock.
class CSystemClock : public CBaseReferenceClock, public IPersist {
 public:
  CSystemClock(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP GetClassID(CLSID* pClsID) override;
};
