// Turns one multiplexed packet into one PES packet: header with the PTS (and the DTS of reordered
// video, and the stream id extension of AC-3 and VC-1), the ADTS header of AAC frames, then the payload.
#pragma once

#include <DirectShow/BaseClasses/CCritSec.h>

#include <vector>

#include "CTSBitStream.h"
#include "TsFormat.h"

class CPESPacketizer : public CCritSec, public CTSBitStream {
 public:
  // decode: the decode time in 100 ns units, or a negative value when it equals the start.
  std::vector<uint8_t> Build(ts::Kind kind, const AM_MEDIA_TYPE& mt, int64_t start, const uint8_t* payload, size_t size,
                             int64_t decode = -1);

 private:
  void PutTime(int prefix, uint64_t time);
};
