/*
 * Finds one NAL unit, behind a big-endian length or a start code, and reads its bits with
 * emulation prevention bytes removed. Locate must succeed first, since it sets the range and
 * resets the bit position that ReadBits advances.
 */
#include <Mp4/NALUnit.h>

namespace {

// Position of the next 00 00 01 at or after 'from', or size when none.
size_t FindStartCode(const uint8_t* data, size_t size, size_t from) {
  for (size_t i = from; i + 3 <= size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  return size;
}

}  // namespace

bool NALUnit::Locate(const uint8_t* data, size_t size, int prefixSize, bool final) {
  m_start = nullptr;
  m_length = 0;
  m_pos = 0;
  m_bitsLeft = 0;
  m_zeros = 0;
  if (!data) return false;
  if (prefixSize > 0) {
    if (size < size_t(prefixSize)) return false;
    size_t length = 0;
    for (int i = 0; i < prefixSize; ++i) length = (length << 8) | data[i];
    // Written as a subtraction so that a huge length cannot overflow the check.
    if (size - size_t(prefixSize) < length) return false;
    m_start = data + prefixSize;
    m_length = length;
    return true;
  }
  size_t first = FindStartCode(data, size, 0);
  if (first >= size) return false;
  const size_t begin = first + 3;
  size_t next = FindStartCode(data, size, begin);
  size_t end;
  if (next < size) {
    // Zeros before the next start code are padding or its own leading byte, not part of the unit.
    end = next;
    while (end > begin && data[end - 1] == 0) --end;
  } else {
    // Without a following start code the unit may continue in later data.
    if (!final) return false;
    end = size;
  }
  m_start = data + begin;
  m_length = end - begin;
  return true;
}

uint32_t NALUnit::ReadBits(int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    if (m_bitsLeft == 0) {
      // Bits past the end read as zero: asking for 8 with 3 left returns those 3 shifted up by 5.
      if (m_pos >= m_length) return v << (n - i);
      uint8_t b = m_start[m_pos++];
      // The bytes 00 00 03 01 are read as 00 00 01.
      if (m_zeros >= 2 && b == 3) {
        m_zeros = 0;
        if (m_pos >= m_length) return v << (n - i);
        b = m_start[m_pos++];
      }
      m_zeros = b == 0 ? m_zeros + 1 : 0;
      m_byte = b;
      m_bitsLeft = 8;
    }
    --m_bitsLeft;
    v = (v << 1) | ((m_byte >> m_bitsLeft) & 1);
  }
  return v;
}

bool SpsParser::Parse() {
  if (Type() != 7) return false;
  ReadBits(8);
  m_profile = uint8_t(ReadBits(8));
  m_constraints = uint8_t(ReadBits(8));
  m_level = uint8_t(ReadBits(8));
  return true;
}
