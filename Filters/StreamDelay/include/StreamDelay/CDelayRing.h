// A blocking ring of kept samples between the streaming thread and the drain at stop.
#pragma once

#include <Win32/Windows.h>

// One kept sample: a copy of the payload and its flags (each the HRESULT its getter answered).
struct DelayRecord {
  DelayRecord() = default;
  ~DelayRecord();
  DelayRecord(const DelayRecord&) = delete;
  DelayRecord& operator=(const DelayRecord&) = delete;

  BYTE* data = nullptr;
  HRESULT discontinuity = S_FALSE;
  HRESULT preroll = S_FALSE;
  HRESULT syncPoint = S_FALSE;
  LONG length = 0;
};

class CDelayRing {
 public:
  // capacity must be at least 1.
  explicit CDelayRing(LONG capacity);
  ~CDelayRing();
  CDelayRing(const CDelayRing&) = delete;
  CDelayRing& operator=(const CDelayRing&) = delete;

  BOOL IsValid() const { return m_slots != nullptr; }
  void Push(DelayRecord* record);
  DelayRecord* Pop();

 private:
  HANDLE m_free = nullptr;
  HANDLE m_filled = nullptr;
  CRITICAL_SECTION m_lock;
  LONG m_capacity;
  LONG m_write = 0;
  LONG m_read = 0;
  DelayRecord** m_slots = nullptr;
};
