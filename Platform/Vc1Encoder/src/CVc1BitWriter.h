// Big-endian bit writer for VC-1 syntax, with the start codes and the emulation prevention of the
// advanced profile's bitstream data units.
#pragma once

#include <cstdint>
#include <vector>

class CVc1BitWriter {
 public:
  void Put(uint32_t value, int bits);
  // Ends a data unit: a 1 bit, then 0 bits to the byte boundary.
  void Flush();
  // Pads with 0 bits to the byte boundary.
  void Align();
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

  // A start code followed by the unit's bytes with 0x03 inserted wherever two zero bytes are
  // followed by a byte of 3 or less.
  static void AppendUnit(std::vector<uint8_t>* out, uint8_t startCode, const std::vector<uint8_t>& payload);

 private:
  std::vector<uint8_t> m_bytes;
  uint32_t m_cache = 0;
  int m_cached = 0;
};
