// A recursive lock with the lifetime of its owner, and its scoped guard.
#pragma once

#include <Win32/Windows.h>

class CCritSec {
 public:
  CCritSec() { InitializeCriticalSection(&m_CritSec); }
  ~CCritSec() { DeleteCriticalSection(&m_CritSec); }
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;
  void Lock() { EnterCriticalSection(&m_CritSec); }
  void Unlock() { LeaveCriticalSection(&m_CritSec); }
  // TRUE when the calling thread holds the lock.
  BOOL IsOwned() const { return m_CritSec.OwningThread == GetCurrentThreadId(); }

 private:
  CRITICAL_SECTION m_CritSec;
};

// Holds the lock for its scope.
class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* plock) : m_pLock(plock) { m_pLock->Lock(); }
  ~CAutoLock() { m_pLock->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* m_pLock;
};

#define CritCheckIn(pc) ((pc)->IsOwned())
#define CritCheckOut(pc) (!(pc)->IsOwned())
