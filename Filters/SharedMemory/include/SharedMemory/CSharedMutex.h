// A named mutex shared between processes that tells an abandoned wait apart: the owner died,
// the mutex was handed over and the data it guards may be half written.
#pragma once

#include <Win32/Windows.h>

class CSharedMutex {
 public:
  explicit CSharedMutex(LPCWSTR name);
  ~CSharedMutex();
  CSharedMutex(const CSharedMutex&) = delete;
  CSharedMutex& operator=(const CSharedMutex&) = delete;

  enum Result { Failed, Taken, Abandoned, TimedOut };
  // Abandoned also gives the mutex: the caller unlocks it as after Taken.
  Result Lock(DWORD milliseconds);
  void Unlock();
  BOOL IsValid() const { return m_mutex != nullptr; }

 private:
  HANDLE m_mutex;
};

// Holds a CSharedMutex for a scope when it could be taken.
class CSharedMutexLock {
 public:
  explicit CSharedMutexLock(CSharedMutex* mutex, DWORD milliseconds = INFINITE)
      : m_mutex(mutex), m_result(mutex ? mutex->Lock(milliseconds) : CSharedMutex::Failed) {}
  ~CSharedMutexLock() {
    if (Owned()) m_mutex->Unlock();
  }
  BOOL Owned() const { return m_result == CSharedMutex::Taken || m_result == CSharedMutex::Abandoned; }

 private:
  CSharedMutex* m_mutex;
  CSharedMutex::Result m_result;
};
