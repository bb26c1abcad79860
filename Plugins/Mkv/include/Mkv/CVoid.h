// A Void element of a given payload size, filled with 0x80.
#pragma once

#include "CLength.h"

class CVoid : public CID {
 public:
  explicit CVoid(uint64_t payload, int lengthWidth = 0) : CID(0xEC), m_payload(payload), m_width(lengthWidth) {}
  uint64_t GetSize(bool withHeader) override { return withHeader ? 1 + uint64_t(Width()) + m_payload : m_payload; }
  int Write(IStream* stream) override {
    std::vector<uint8_t> head{0xEC};
    CLength::Bytes(m_payload, Width(), &head);
    if (WriteRaw(stream, head.data(), head.size()) < 0) return -1;
    const std::vector<uint8_t> fill(64, 0x80);
    for (uint64_t left = m_payload; left > 0;) {
      const size_t piece = size_t(left < 64 ? left : 64);
      if (WriteRaw(stream, fill.data(), piece) < 0) return -1;
      left -= piece;
    }
    return 0;
  }
  // A Void whose whole size is exactly total (at least 2): a wider length field takes up the slack.
  static CVoid Filling(uint64_t total) {
    for (int width = 1; width <= 8; ++width) {
      if (total < uint64_t(1 + width)) break;
      const uint64_t payload = total - 1 - uint64_t(width);
      if (CLength::Width(payload) <= width) return CVoid(payload, width);
    }
    return CVoid(0, 1);
  }

 private:
  int Width() const { return m_width > 0 ? m_width : CLength::Width(m_payload); }
  uint64_t m_payload;
  int m_width;
};
