// Holds a critical section for a scope.
#pragma once

#include <Win32/Windows.h>

class CLockGuard {
 public:
  explicit CLockGuard(CRITICAL_SECTION* lock) : m_lock(lock) { EnterCriticalSection(m_lock); }
  ~CLockGuard() { LeaveCriticalSection(m_lock); }
  CLockGuard(const CLockGuard&) = delete;
  CLockGuard& operator=(const CLockGuard&) = delete;

 private:
  CRITICAL_SECTION* m_lock;
};
