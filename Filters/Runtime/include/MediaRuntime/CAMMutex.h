// A named mutex shared by name; falls back to opening the existing one when it cannot be created.
#pragma once

#include <Win32/Windows.h>

class CAMMutex {
 public:
  CAMMutex(BOOL initialOwner, LPCWSTR name);
  virtual ~CAMMutex();
  CAMMutex(const CAMMutex&) = delete;
  CAMMutex& operator=(const CAMMutex&) = delete;

  // TRUE when the wait gave the mutex, also when its previous owner died holding it (logged as a warning).
  BOOL Lock(DWORD milliseconds);
  BOOL Unlock();
  BOOL IsOwned() const { return m_owned; }

 private:
  HANDLE m_mutex;
  BOOL m_owned;
};
