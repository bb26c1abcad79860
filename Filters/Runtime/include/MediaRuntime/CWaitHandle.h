// An event (owned or borrowed) with an optional borrowed cancel handle. Waits report TRUE when either
// is signalled. The lock is held for the whole of a wait, so callers wait in short steps.
#pragma once

#include <Win32/Windows.h>

class CWaitHandle {
 public:
  CWaitHandle();
  virtual void SetHandle(HANDLE handle);
  virtual BOOL Wait(DWORD milliseconds);
  virtual ~CWaitHandle();
  CWaitHandle(const CWaitHandle&) = delete;
  CWaitHandle& operator=(const CWaitHandle&) = delete;

  void Set();
  void Reset();
  // Borrowed: never closed here.
  void SetCancelHandle(HANDLE handle);
  HANDLE GetHandle() const { return m_event; }

 private:
  HANDLE m_event;
  HANDLE m_cancel;
  BOOL m_owned;
  CRITICAL_SECTION m_lock;
};
