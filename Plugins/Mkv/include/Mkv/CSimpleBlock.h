// A SimpleBlock with one frame: track number, 16-bit relative time code, key-frame flag, the bytes.
#pragma once

#include "CBinary.h"
#include "CLength.h"

class CSimpleBlock : public CID {
 public:
  CSimpleBlock() : CID(0xA3) {}
  CLength m_track;
  int64_t m_relative = 0;
  int64_t m_stopMs = 0;
  bool m_keyframe = false;
  CBinary m_frame{0};

 protected:
  uint64_t PayloadSize() override { return m_track.GetSize(false) + 3 + m_frame.GetSize(false); }
  int WritePayload(IStream* stream) override {
    if (m_track.Write(stream) < 0) return -1;
    const uint8_t head[3] = {uint8_t(uint64_t(m_relative) >> 8), uint8_t(m_relative), uint8_t(m_keyframe ? 0x80 : 0)};
    if (WriteRaw(stream, head, 3) < 0) return -1;
    return m_frame.Write(stream);
  }
};
