/*
 * Keeps a byte block from the COM task allocator with a used length inside its capacity; Append
 * grows it through Reserve, and Reserve(0) frees it.
 */
#include <Flv/CBuffer.h>

#include <Com/Com.h>

#include <algorithm>
#include <cstring>

CBuffer::~CBuffer() { Reserve(0); }

BOOL CBuffer::Reserve(int capacity) {
  if (capacity <= 0) {
    if (m_data) CoTaskMemFree(m_data);
    m_data = nullptr;
    m_capacity = m_length = 0;
    return TRUE;
  }
  // The new block is filled before the old one is freed, so a failed allocation leaves the
  // contents as they were. Shrinking cuts the length: 10 bytes used and a new capacity of 4 keep
  // the first 4.
  auto* data = static_cast<BYTE*>(CoTaskMemAlloc(size_t(capacity) + 1));
  if (!data) return FALSE;
  std::memset(data, 0, size_t(capacity) + 1);
  const int kept = std::min(m_length, capacity);
  if (m_data && kept > 0) std::memcpy(data, m_data, size_t(kept));
  if (m_data) CoTaskMemFree(m_data);
  m_data = data;
  m_capacity = capacity;
  m_length = kept;
  return TRUE;
}

BOOL CBuffer::Append(const void* bytes, int count) {
  if (count <= 0) return TRUE;
  if (m_length + count > m_capacity && !Reserve(m_length + count)) return FALSE;
  std::memcpy(m_data + m_length, bytes, size_t(count));
  m_length += count;
  return TRUE;
}

BOOL CBuffer::GetData(BYTE** data) const {
  if (data) *data = m_data;
  return m_data != nullptr;
}

BOOL CBuffer::SetEnd(const BYTE* end) {
  if (!m_data || end < m_data || end - m_data > m_capacity) return FALSE;
  m_length = int(end - m_data);
  return TRUE;
}
