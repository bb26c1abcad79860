// The memory unit: a block of capacity + 1 bytes (the contents are always followed by a zero byte)
// with the length in use. A returned unit is zeroed, not reallocated.
#pragma once

#include "CBaseUnit.h"

class CMemoryBuffer : public CBaseUnit {
 public:
  CMemoryBuffer(CUnitController* allocator, ULONG capacity);
  ~CMemoryBuffer() override;

  // Zeroes the whole block and empties it.
  HRESULT Reset() override;
  // 0 frees the block. Otherwise a new zeroed block keeps the first min(length, n) bytes.
  // E_OUTOFMEMORY leaves the buffer as it was.
  HRESULT SetSize(ULONG size);
  // Grows the block when needed (to 2 x capacity - length + count). E_OUTOFMEMORY leaves it as it was.
  HRESULT Append(ULONG count, const BYTE* bytes);

  BYTE* m_pData;
  ULONG m_capacity;
  ULONG m_length;
};
