/*
 * Packs bits into bytes, highest first, holding up to seven leftover bits between calls until more
 * bits or padding complete the byte.
 */
#include "CVc1BitWriter.h"

void CVc1BitWriter::Put(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    m_cache = (m_cache << 1) | ((value >> i) & 1);
    if (++m_cached == 8) {
      m_bytes.push_back(static_cast<uint8_t>(m_cache));
      m_cache = 0;
      m_cached = 0;
    }
  }
}

void CVc1BitWriter::Flush() {
  Put(1, 1);
  Align();
}

void CVc1BitWriter::Align() {
  if (m_cached) Put(0, 8 - m_cached);
}

void CVc1BitWriter::AppendUnit(std::vector<uint8_t>* out, uint8_t startCode, const std::vector<uint8_t>& payload) {
  out->insert(out->end(), {0x00, 0x00, 0x01, startCode});
  int zeros = 0;
  for (uint8_t byte : payload) {
    // Payload 00 00 01 goes out as 00 00 03 01, so it cannot pass for a start code.
    if (zeros >= 2 && byte <= 3) {
      out->push_back(0x03);
      zeros = 0;
    }
    out->push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
}
