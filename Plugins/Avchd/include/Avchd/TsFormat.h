// Stream kinds of the transport-stream muxer and the pieces of its bytes that do not depend on state:
// the CRC of the PSI sections, the PMT, the ADTS header and the conversion of length-prefixed H.264.
#pragma once

#include <DirectShow/DShow.h>

#include <vector>

namespace ts {

const int kUnitSize = 192;
const int kPacketPayload = 184;
const uint16_t kPidPat = 0x0000, kPidPmt = 0x0100, kPidVideo = 0x1011, kPidAudio = 0x1100, kPidPcr = 0x1001;

enum Kind { kNone, kMpeg2Video, kH264, kVc1, kAc3, kAac, kDts, kMpeg2Audio };

// The kind of a connection type (kNone when not accepted).
Kind KindOf(const AM_MEDIA_TYPE& mt);
bool IsVideo(Kind kind);

uint32_t Crc32(const uint8_t* data, size_t size);
// PMT section (table_id to CRC) for the given video and audio kinds (kNone: no entry).
std::vector<uint8_t> PmtSection(Kind video, Kind audio);
// The PAT section with its CRC.
std::vector<uint8_t> PatSection();
// The 7-byte ADTS header of an AAC frame, from the AudioSpecificConfig read within the format block.
void AdtsHeader(const AM_MEDIA_TYPE& mt, size_t payload, uint8_t out[7]);
// The PTS (90 kHz) of a start time in 100 ns units.
int64_t Pts(int64_t start);

// Length-prefixed (nalLength bytes) or start-code H.264 into start-code form.
std::vector<uint8_t> ToStartCodes(const uint8_t* data, size_t size, int nalLength);
// The parameter sets of an MPEG2VIDEOINFO sequence header in start-code form (read within the block).
std::vector<uint8_t> ParameterSets(const AM_MEDIA_TYPE& mt);
// The NAL length size of an MPEG2VIDEOINFO format (0 when the block is too short).
int NalLengthSize(const AM_MEDIA_TYPE& mt);

}  // namespace ts
