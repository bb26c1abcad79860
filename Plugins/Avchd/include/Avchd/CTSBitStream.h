// A bit writer over a caller's buffer: fields of up to 24 bits, most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>

class CTSBitStream {
 public:
  void SetBuffer(uint8_t* buffer) {
    m_out = buffer;
    m_bits = 0;
    m_pending = 0;
  }
  void Put(uint32_t value, int bits) {
    m_bits = (m_bits << bits) | (value & ((1u << bits) - 1));
    m_pending += bits;
    while (m_pending >= 8) {
      m_pending -= 8;
      *m_out++ = uint8_t(m_bits >> m_pending);
    }
  }
  uint8_t* Position() const { return m_out; }

 private:
  uint64_t m_bits = 0;
  int m_pending = 0;
  uint8_t* m_out = nullptr;
};
