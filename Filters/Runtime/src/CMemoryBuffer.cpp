/*
 * A pool unit holding a growable byte buffer, where m_length counts the used bytes and stays
 * within m_capacity.
 */
#include <MediaRuntime/CMemoryBuffer.h>

#include <Com/Com.h>

#include <algorithm>
#include <cstring>

CMemoryBuffer::CMemoryBuffer(CUnitController* allocator, ULONG capacity)
    : CBaseUnit(allocator), m_pData(nullptr), m_capacity(0), m_length(0) {
  SetSize(capacity);
}

CMemoryBuffer::~CMemoryBuffer() {
  if (m_pData) CoTaskMemFree(m_pData);
  m_pData = nullptr;
}

HRESULT CMemoryBuffer::Reset() {
  if (m_pData) std::memset(m_pData, 0, static_cast<size_t>(m_capacity) + 1);
  m_length = 0;
  return S_OK;
}

// Old contents are kept up to the new size. The old block is freed only after the new one exists,
// so a failed allocation changes nothing.
HRESULT CMemoryBuffer::SetSize(ULONG size) {
  if (size == 0) {
    if (m_pData) CoTaskMemFree(m_pData);
    m_pData = nullptr;
    m_capacity = m_length = 0;
    return S_OK;
  }
  BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(static_cast<SIZE_T>(size) + 1));
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, static_cast<size_t>(size) + 1);
  if (m_pData) {
    const ULONG keep = std::min(m_length, size);
    std::memcpy(block, m_pData, keep);
    CoTaskMemFree(m_pData);
    m_length = keep;
  }
  m_pData = block;
  m_capacity = size;
  return S_OK;
}

// The source bytes must not lie in this buffer, because growing frees the old block.
HRESULT CMemoryBuffer::Append(ULONG count, const BYTE* bytes) {
  if (count == 0) return S_OK;
  if (!bytes) return E_POINTER;
  if (m_capacity - m_length < count) {
    // With capacity 100, length 80 and count 50 the new size is 200 - 80 + 50 = 170, leaving 40
    // bytes spare.
    const ULONGLONG grown = 2ull * m_capacity - m_length + count;
    if (grown >= 0xFFFFFFFFull) return E_OUTOFMEMORY;
    const HRESULT hr = SetSize(static_cast<ULONG>(grown));
    if (FAILED(hr)) return hr;
  }
  std::memcpy(m_pData + m_length, bytes, count);
  m_length += count;
  return S_OK;
}
