// The bytes of the FLV writer: audio flags, time stamps, start-code conversion and the AVC record.
#include <Flv/FlvFormat.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

TEST(FlvFormat, AudioTagByteFollowsCodecRateSizeAndChannels) {
  struct Case {
    int codec;
    DWORD rate;
    WORD bits, channels;
    BYTE expected;
  } cases[] = {
      {flv::kSoundMP3, 44100, 16, 2, 0x2F},
      {flv::kSoundPCM, 22050, 8, 1, 0x08},
      {flv::kSoundAAC, 48000, 16, 1, 0xAF},  // any other rate is index 3; AAC is always stereo
      {flv::kSoundPCM, 5512, 16, 2, 0x03},
      {flv::kSoundPCM, 11025, 8, 2, 0x05},
      {flv::kSoundNelly8k, 8000, 16, 1, 0x5E},
  };
  for (const Case& c : cases) {
    WAVEFORMATEX wf{};
    wf.nSamplesPerSec = c.rate;
    wf.wBitsPerSample = c.bits;
    wf.nChannels = c.channels;
    EXPECT_EQ(flv::AudioTagByte(c.codec, wf), c.expected) << "codec " << c.codec << " at " << c.rate;
  }
}

TEST(FlvFormat, TimeStampCarriesItsTopByteInTheExtension) {
  BYTE header[flv::kTagHeaderSize];
  flv::MakeTagHeader(flv::kTagVideo, 0x123456, 16777216, header);
  EXPECT_EQ(Bytes(header, header + 11), (Bytes{9, 0x12, 0x34, 0x56, 0, 0, 0, 1, 0, 0, 0}));
  flv::MakeTagHeader(flv::kTagAudio, 5, 0x01020304, header);
  EXPECT_EQ(Bytes(header + 4, header + 8), (Bytes{0x02, 0x03, 0x04, 0x01}));
}

// Three units behind a four-byte and two three-byte start codes: each three-byte one grows by a byte.
TEST(FlvFormat, StartCodesBecomeLengthPrefixesAndFeedTheRecord) {
  const Bytes in = {0, 0, 0, 1, 0x67, 0x64, 0x00, 0x1F, 0xAC, 0, 0, 1, 0x68, 0xEE, 0, 0, 1, 0x65, 0x88, 0x84};
  const int converted = flv::ConvertedLength(in.data(), int(in.size()));
  EXPECT_EQ(converted, int(in.size()) + 2);
  Bytes out(size_t(converted), 0xCC);
  flv::AvcParameterSets sets;
  ASSERT_EQ(flv::ConvertStartCodes(in.data(), int(in.size()), out.data(), converted, &sets), converted);
  EXPECT_EQ(out, (Bytes{0, 0, 0, 5, 0x67, 0x64, 0x00, 0x1F, 0xAC, 0, 0, 0, 2, 0x68, 0xEE, 0, 0, 0, 3, 0x65, 0x88, 0x84}));
  ASSERT_EQ(sets.sps.size(), 1u);
  ASSERT_EQ(sets.pps.size(), 1u);

  CBuffer record;
  ASSERT_TRUE(flv::BuildAvcConfig(sets, 4, 0, 0, 0, &record));
  EXPECT_EQ(Bytes(record.Data(), record.Data() + record.Length()),
            (Bytes{1, 0x64, 0x00, 0x1F, 0xFF, 0xE1, 0, 5, 0x67, 0x64, 0x00, 0x1F, 0xAC, 1, 0, 2, 0x68, 0xEE}));

  // A buffer too small for a unit takes none of it.
  Bytes small(10);
  EXPECT_EQ(flv::ConvertStartCodes(in.data(), int(in.size()), small.data(), int(small.size()), nullptr), 9);
}

TEST(FlvFormat, SequenceHeaderWalkStopsAtALengthPastTheEnd) {
  const Bytes header = {0, 4, 0x67, 0x4D, 0x40, 0x1E, 0, 2, 0x68, 0xCE, 0, 0xFF, 0x67, 0x01};
  flv::AvcParameterSets sets;
  EXPECT_TRUE(flv::ReadSequenceHeader(header.data(), int(header.size()), &sets));
  EXPECT_EQ(sets.sps.size(), 1u);
  EXPECT_EQ(sets.pps.size(), 1u);
  flv::AvcParameterSets none;
  EXPECT_FALSE(flv::ReadSequenceHeader(header.data() + 10, 4, &none));
  // A short SPS keeps the defaults for profile, compatibility and level.
  flv::AvcParameterSets shortSps;
  shortSps.sps.push_back({0x67, 0x42});
  CBuffer record;
  ASSERT_TRUE(flv::BuildAvcConfig(shortSps, 2, 77, 0, 30, &record));
  EXPECT_EQ(Bytes(record.Data(), record.Data() + 7), (Bytes{1, 77, 0, 30, 0xFD, 0xE1, 0}));
}

}  // namespace
