// Bytes of a Flash Video file: header, tag headers, the leading bytes of audio and video tag data,
// the AVC configuration record, and the conversion of start-code H.264 into length-prefixed units.
// All numbers big-endian.
#pragma once

#include <DirectShow/DShow.h>

#include <vector>

#include "CBuffer.h"

namespace flv {

const BYTE kTagAudio = 8;
const BYTE kTagVideo = 9;
const int kFileHeaderSize = 9;
const int kTagHeaderSize = 11;

// FLV video codec and sound-format numbers.
enum : int { kCodecH263 = 2, kCodecVP6 = 4, kCodecAVC = 7 };
enum : int { kSoundPCM = 0, kSoundADPCM = 1, kSoundMP3 = 2, kSoundNelly16k = 4, kSoundNelly8k = 5, kSoundNelly = 6, kSoundAAC = 10 };

void PutU16(BYTE* at, unsigned value);
void PutU24(BYTE* at, unsigned value);
void PutU32(BYTE* at, unsigned value);

// "FLV", version 1, the flags (0x01 video, 0x04 audio), header size 9.
void MakeFileHeader(bool video, bool audio, BYTE out[kFileHeaderSize]);
// Tag type, data size, timestamp in milliseconds (low 24 bits and extension), stream id 0.
void MakeTagHeader(BYTE type, unsigned dataSize, LONGLONG milliseconds, BYTE out[kTagHeaderSize]);

// The first byte of audio tag data.
BYTE AudioTagByte(int codec, const WAVEFORMATEX& format);

// The parameter sets met in H.264 units, in their order.
struct AvcParameterSets {
  std::vector<std::vector<BYTE>> sps;
  std::vector<std::vector<BYTE>> pps;
};

// The length of the converted form of start-code input: every unit with a 4-byte length.
int ConvertedLength(const BYTE* data, int length);
// Converts start-code input into units each preceded by its 4-byte length; out holds at least
// ConvertedLength bytes. Collects the parameter sets met. Returns the bytes written.
int ConvertStartCodes(const BYTE* data, int length, BYTE* out, int capacity, AvcParameterSets* sets);

// Walks a run of units each preceded by a 2-byte length (an MPEG2VIDEOINFO sequence header); a
// length running past the end stops the walk. Collects the parameter sets; FALSE when none is there.
BOOL ReadSequenceHeader(const BYTE* data, int length, AvcParameterSets* sets);

// Builds the AVCDecoderConfigurationRecord; profile, compatibility and level from the last SPS
// when there is one (with at least 4 bytes), else the given defaults.
BOOL BuildAvcConfig(const AvcParameterSets& sets, int nalLengthSize, BYTE profile, BYTE compatibility, BYTE level,
                    CBuffer* out);

}  // namespace flv
