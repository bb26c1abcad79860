// One queued unit of the interleaver: a copy of a sample's data with its times and flags, or an
// input's end-of-stream marker.
#pragma once

#include <Win32/Windows.h>

class CMuxInterPacket {
 public:
  CMuxInterPacket() = default;
  virtual ~CMuxInterPacket();
  CMuxInterPacket(const CMuxInterPacket&) = delete;
  CMuxInterPacket& operator=(const CMuxInterPacket&) = delete;

  // Copies size bytes; FALSE when out of memory (the packet then has no data).
  BOOL SetData(const BYTE* data, DWORD size);

  LONGLONG m_start = 0;
  LONGLONG m_stop = 0;
  BYTE* m_data = nullptr;
  DWORD m_size = 0;
  BOOL m_syncPoint = FALSE;
  BOOL m_hasTime = FALSE;
  LONG m_stream = -1;
  BOOL m_endOfStream = FALSE;
};
