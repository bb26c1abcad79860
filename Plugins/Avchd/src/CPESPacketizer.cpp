/*
 * Build sizes the header first, allocates the whole packet once, writes the header through the
 * inherited bit writer and copies the payload behind it. PutTime advances the same writer, so the
 * lock covers the whole build. The fields must be put in stream order, and they add up to whole
 * bytes, so no bits stay pending.
 */
#include <Avchd/CPESPacketizer.h>

void CPESPacketizer::PutTime(int prefix, uint64_t time) {
  Put(uint32_t(prefix), 4);
  Put(uint32_t(time >> 30) & 7, 3);
  Put(1, 1);
  Put(uint32_t(time >> 15) & 0x7FFF, 15);
  Put(1, 1);
  Put(uint32_t(time) & 0x7FFF, 15);
  Put(1, 1);
}

std::vector<uint8_t> CPESPacketizer::Build(ts::Kind kind, const AM_MEDIA_TYPE& mt, int64_t start, const uint8_t* payload,
                                           size_t size, int64_t decode) {
  CAutoLock lock(this);
  uint8_t streamId = 0xC0;
  int extension = -1;
  bool unbounded = false;
  switch (kind) {
    case ts::kVc1: streamId = 0xFD; extension = 0x5F; unbounded = true; break;
    case ts::kH264:
    case ts::kMpeg2Video: streamId = 0xE0; unbounded = true; break;
    case ts::kAc3: streamId = 0xFD; extension = 0x71; break;
    default: streamId = 0xC0; break;
  }
  const size_t adts = kind == ts::kAac ? 7 : 0;
  // Compared in 90 kHz ticks: 400000 and 400001 both give 3600, so no DTS is written.
  const bool withDts = decode >= 0 && ts::Pts(decode) != ts::Pts(start);
  // 9 fixed bytes and a 5-byte PTS make 14; the extension adds 3 and a DTS 5. This must match the
  // fields put below.
  const size_t header = (extension >= 0 ? 17 : 14) + (withDts ? 5 : 0);
  std::vector<uint8_t> pes(header + adts + size);
  const size_t afterLength = pes.size() - 6;
  // A length that does not fit 16 bits is stated as unbounded.
  const uint32_t length = unbounded || afterLength > 0xFFFF ? 0 : uint32_t(afterLength);
  const uint64_t pts = uint64_t(ts::Pts(start)) & 0x1FFFFFFFFULL;
  SetBuffer(pes.data());
  Put(0x000001, 24);
  Put(streamId, 8);
  Put(length, 16);
  Put(2, 2);
  Put(0, 2);
  Put(0, 1);
  Put(1, 1);  // data alignment
  Put(0, 2);
  Put(withDts ? 3 : 2, 2);  // PTS, and DTS for reordered video
  Put(0, 5);
  Put(extension >= 0 ? 1 : 0, 1);
  Put(uint32_t(header - 9), 8);
  PutTime(withDts ? 3 : 2, pts);
  if (withDts) PutTime(1, uint64_t(ts::Pts(decode)) & 0x1FFFFFFFFULL);
  if (extension >= 0) {
    Put(0x0F, 8);
    Put(0x81, 8);
    Put(uint32_t(extension) & 0x7F, 8);
  }
  if (adts) ts::AdtsHeader(mt, size, pes.data() + header);
  if (size) std::copy(payload, payload + size, pes.begin() + long(header + adts));
  return pes;
}
