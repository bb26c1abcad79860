/*
 * Holds its own copy of one sample's bytes, freed with the packet; an empty or failed SetData
 * leaves no data.
 */
#include <BaseMux/CMuxInterPacket.h>

#include <cstring>
#include <new>

CMuxInterPacket::~CMuxInterPacket() { delete[] m_data; }

BOOL CMuxInterPacket::SetData(const BYTE* data, DWORD size) {
  delete[] m_data;
  m_data = nullptr;
  m_size = 0;
  if (!data || size == 0) return FALSE;
  m_data = new (std::nothrow) BYTE[size];
  if (!m_data) return FALSE;
  std::memcpy(m_data, data, size);
  m_size = size;
  return TRUE;
}
