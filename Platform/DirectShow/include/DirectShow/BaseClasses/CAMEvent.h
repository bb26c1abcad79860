// An event object owned by its holder (auto reset unless asked otherwise).
#pragma once

#include <Win32/Windows.h>

class CAMEvent {
 public:
  explicit CAMEvent(BOOL fManualReset = FALSE, HRESULT* phr = nullptr);
  ~CAMEvent();
  CAMEvent(const CAMEvent&) = delete;
  CAMEvent& operator=(const CAMEvent&) = delete;

  operator HANDLE() const { return m_hEvent; }
  void Set() { SetEvent(m_hEvent); }
  void Reset() { ResetEvent(m_hEvent); }
  // TRUE when the event was signalled within the time-out.
  BOOL Wait(DWORD dwTimeout = INFINITE) { return WaitForSingleObject(m_hEvent, dwTimeout) == WAIT_OBJECT_0; }
  // TRUE when signalled now, without waiting.
  BOOL Check() { return Wait(0); }

 protected:
  HANDLE m_hEvent;
};

// A manual-reset event.
class CAMManualResetEvent : public CAMEvent {
 public:
  explicit CAMManualResetEvent(HRESULT* phr = nullptr) : CAMEvent(TRUE, phr) {}
};
