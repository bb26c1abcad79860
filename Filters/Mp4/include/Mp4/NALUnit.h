// Locates H.264 NAL units in start-code or length-prefixed data and reads them bit by bit.
#pragma once

#include <cstddef>
#include <cstdint>

class NALUnit {
 public:
  // Finds the first unit in data; prefixSize 0 means start codes. With start codes and 'final' a
  // unit without a following start code runs to the end of the data.
  bool Locate(const uint8_t* data, size_t size, int prefixSize, bool final);
  const uint8_t* Start() const { return m_start; }
  size_t Length() const { return m_length; }
  // Bytes from the given data pointer up to the end of the unit.
  size_t EndOffset(const uint8_t* data) const { return size_t(m_start - data) + m_length; }
  int Type() const { return m_length ? (m_start[0] & 0x1F) : -1; }
  // Reads n bits (most significant first), skipping emulation-prevention bytes; 0 past the end.
  uint32_t ReadBits(int n);

 private:
  const uint8_t* m_start = nullptr;
  size_t m_length = 0;
  size_t m_pos = 0;
  int m_bitsLeft = 0;
  uint8_t m_byte = 0;
  int m_zeros = 0;
};

class SpsParser : public NALUnit {
 public:
  // True for a sequence parameter set; reads profile, constraint byte and level.
  bool Parse();
  uint8_t Profile() const { return m_profile; }
  uint8_t Constraints() const { return m_constraints; }
  uint8_t Level() const { return m_level; }

 private:
  uint8_t m_profile = 0, m_constraints = 0, m_level = 0;
};
