// The Segment header: its ID and a size that is not stated; its content follows in the stream.
#pragma once

#include "CLength.h"

class CSegment : public CID {
 public:
  CSegment() : CID(0x18538067) {}
  uint64_t GetSize(bool withHeader) override { return withHeader ? 12 : 0; }
  int Write(IStream* stream) override {
    std::vector<uint8_t> bytes;
    IdBytes(m_id, &bytes);
    CLength::Bytes(CLength::kUnknown, 8, &bytes);
    return WriteRaw(stream, bytes.data(), bytes.size());
  }
};
