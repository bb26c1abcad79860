// A growable byte buffer in task memory: capacity and a used length.
#pragma once

#include <Win32/Windows.h>

class CBuffer {
 public:
  CBuffer() = default;
  ~CBuffer();
  CBuffer(const CBuffer&) = delete;
  CBuffer& operator=(const CBuffer&) = delete;

  // Capacity n: n + 1 zeroed bytes, the old bytes that fit kept; 0 frees everything. FALSE when out of memory.
  BOOL Reserve(int capacity);
  // Appends count bytes, growing when needed.
  BOOL Append(const void* bytes, int count);
  // TRUE when there is data; *data gets the pointer.
  BOOL GetData(BYTE** data) const;
  // Length = end - data when that fits the capacity.
  BOOL SetEnd(const BYTE* end);

  const BYTE* Data() const { return m_data; }
  int Length() const { return m_length; }
  int Capacity() const { return m_capacity; }

 private:
  BYTE* m_data = nullptr;
  int m_capacity = 0;
  int m_length = 0;
};
