// The bytes of the transport stream: PSI sections, PES headers, units with stuffing and PCR, ADTS,
// and H.264 into start-code form.
#include <Avchd/CPESPacketizer.h>
#include <Avchd/CTSPacketizer.h>
#include <Avchd/TsFormat.h>
#include <gtest/gtest.h>

#include <DirectShow/BaseClasses/CMediaType.h>
#include <DirectShow/Uuids.h>

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

// Pins both tables to exact bytes, so a changed PID, length or CRC rule shows up here first.
TEST(TsFormat, SectionsAndTheirCrc) {
  // 0x11 is 17, the bytes after the length field, so the section takes 3 + 17 = 20. Program 0
  // points to PID 0x1F and program 1 to PID 0x100, each under three set reserved bits (0xE01F,
  // 0xE100).
  EXPECT_EQ(ts::PatSection(), (Bytes{0x00, 0xB0, 0x11, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x1F, 0x00, 0x01,
                                     0xE1, 0x00, 0x24, 0xAC, 0x48, 0x84}));
  // The PCR PID is 0x1001, video is on 0x1011 and audio on 0x1100. The six bytes of program
  // information sit between the fixed fields and the stream entries.
  EXPECT_EQ(ts::PmtSection(ts::kH264, ts::kAac),
            (Bytes{0x02, 0xB0, 0x1D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xF0, 0x01, 0xF0, 0x06, 0x05, 0x04, 0x48, 0x44, 0x4D,
                   0x56, 0x1B, 0xF0, 0x11, 0xF0, 0x00, 0x0F, 0xF1, 0x00, 0xF0, 0x00, 0x0C, 0x86, 0x04, 0x31}));
  const Bytes vc1 = ts::PmtSection(ts::kVc1, ts::kAc3);
  // An assertion rather than an expectation, because the iterators below would run past a shorter
  // section.
  ASSERT_GE(vc1.size(), 34u);
  // Offset 12 holds the program descriptor in the H.264 section; here the stream entry already
  // starts there, with six bytes of its own information opening with tag 0x05.
  EXPECT_EQ(Bytes(vc1.begin() + 12, vc1.begin() + 18), (Bytes{0xEA, 0xF0, 0x11, 0xF0, 0x06, 0x05}));
  EXPECT_EQ(ts::Crc32(vc1.data(), vc1.size()), 0u);  // a section with its CRC checks to 0
}

TEST(TsFormat, PesHeadersByStream) {
  CPESPacketizer pes;
  CMediaType none;
  const uint8_t payload[3] = {1, 2, 3};
  const Bytes video = pes.Build(ts::kH264, none, 10000000, payload, 3);
  // The packet length stays 0 for video. 90000 is 2 * 32768 + 24464; each part is shifted left
  // with a marker bit, giving 00 05 and BF 21.
  EXPECT_EQ(Bytes(video.begin(), video.begin() + 14),
            (Bytes{0, 0, 1, 0xE0, 0, 0, 0x84, 0x80, 5, 0x21, 0x00, 0x05, 0xBF, 0x21}));  // PTS 90000
  const Bytes ac3 = pes.Build(ts::kAc3, none, 0, payload, 3);
  // Audio carries a real length: 3 fixed header bytes + 8 optional ones + 3 of payload = 14. The 8
  // are a five-byte PTS and a three-byte extension.
  EXPECT_EQ(Bytes(ac3.begin(), ac3.begin() + 17),
            (Bytes{0, 0, 1, 0xFD, 0, 14, 0x84, 0x81, 8, 0x21, 0, 1, 0, 1, 0x0F, 0x81, 0x71}));
  // Times before zero wrap within the 33 bits of a PTS: -90000 becomes 2^33 - 90000.
  EXPECT_EQ(ts::Pts(-10000000) & 0x1FFFFFFFFLL, (int64_t(1) << 33) - 90000);
}

TEST(TsFormat, UnitsStuffTheirLastPieceAndCount) {
  CTSPacketizer units;
  units.SetArrivalTime(0x12345678);
  // A unit is 4 prefix bytes and a 188-byte packet with a 4-byte header, so 184 bytes fill one
  // exactly and 185 need a second unit.
  units.QueuePes(ts::kPidVideo, Bytes(184, 0xAB));
  units.QueuePes(ts::kPidVideo, Bytes(185, 0xCD));
  auto& queue = units.Queue();
  ASSERT_EQ(queue.size(), 3u);
  // Arrival time in the prefix; one full packet without adaptation field; counters from 1.
  EXPECT_EQ(Bytes(queue[0].begin(), queue[0].begin() + 8), (Bytes{0x12, 0x34, 0x56, 0x78, 0x47, 0x50, 0x11, 0x11}));
  EXPECT_EQ(queue[0][191], 0xAB);
  EXPECT_EQ(Bytes(queue[1].begin() + 4, queue[1].begin() + 8), (Bytes{0x47, 0x50, 0x11, 0x12}));
  // The one byte left over: adaptation field of 182 bytes (flags, then stuffing), then the byte.
  EXPECT_EQ(Bytes(queue[2].begin() + 4, queue[2].begin() + 10), (Bytes{0x47, 0x10, 0x11, 0x33, 182, 0x00}));
  EXPECT_EQ(queue[2][10], 0xFF);
  EXPECT_EQ(queue[2][190], 0xFF);
  EXPECT_EQ(queue[2][191], 0xCD);
  queue.clear();
  units.QueuePcr(27000000);  // one second
  ASSERT_EQ(queue.size(), 1u);
  // 27000000 / 300 gives a base of 90000 and extension 0. The packet has no payload: its
  // adaptation field of 183 bytes fills it, and the counter stays 0.
  EXPECT_EQ(Bytes(queue[0].begin() + 4, queue[0].begin() + 16),
            (Bytes{0x47, 0x10, 0x01, 0x20, 183, 0x10, 0x00, 0x00, 0xAF, 0xC8, 0x7E, 0x00}));
}

// Puts the decoder configuration right behind the WAVEFORMATEX. cbFormatCut shrinks only cbFormat,
// so cbSize then promises more bytes than the block declares.
CMediaType AacType(const Bytes& config, ULONG cbFormatCut = 0) {
  CMediaType mt;
  mt.InitMediaType();
  mt.majortype = MEDIATYPE_Audio;
  mt.formattype = FORMAT_WaveFormatEx;
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(ULONG(sizeof(WAVEFORMATEX) + config.size())));
  std::memset(wf, 0, sizeof(*wf));
  wf->wFormatTag = 0xFF;
  wf->cbSize = WORD(config.size());
  std::memcpy(wf + 1, config.data(), config.size());
  if (cbFormatCut) mt.cbFormat -= cbFormatCut;
  return mt;
}

TEST(TsFormat, AdtsFromTheConfiguration) {
  uint8_t header[7];
  ts::AdtsHeader(AacType({0x12, 0x10}), 100, header);  // AAC-LC, 44100 Hz, stereo
  // The frame length field counts the header too: 100 + 7 = 107, split into 0x0D (107 >> 3) and
  // the top three bits of 0x7F (107 & 7).
  EXPECT_EQ(Bytes(header, header + 7), (Bytes{0xFF, 0xF9, 0x50, 0x80, 0x0D, 0x7F, 0xFC}));
  ts::AdtsHeader(AacType({0x17, 0x80, 0x00}), 100, header);  // frequency index 15 needs 5 bytes
  // header still holds the previous result, so this also proves that a refused configuration
  // overwrites it with zeros.
  EXPECT_EQ(Bytes(header, header + 7), Bytes(7, 0));
  // cbSize says 2 but the block holds 1 byte of it: nothing is read past the block.
  ts::AdtsHeader(AacType({0x12, 0x10}, 1), 100, header);
  EXPECT_EQ(Bytes(header, header + 7), Bytes(7, 0));
}

TEST(TsFormat, LengthPrefixedH264BecomesStartCodes) {
  Bytes in = {0, 0, 0, 10};
  in.insert(in.end(), 10, 0x41);
  in.insert(in.end(), {0, 0, 0, 20});
  in.insert(in.end(), 20, 0x01);
  Bytes expected = {0, 0, 0, 1};
  expected.insert(expected.end(), 10, 0x41);
  expected.insert(expected.end(), {0, 0, 0, 1});
  expected.insert(expected.end(), 20, 0x01);
  // The last argument is the size of the length prefix. Four-byte lengths give way to four-byte
  // start codes, so the total size stays the same.
  EXPECT_EQ(ts::ToStartCodes(in.data(), in.size(), 4), expected);
  const Bytes startCodes = {0, 0, 0, 1, 0x65, 0x88};
  // A prefix size of 0 marks data already in start-code form, which must come back unchanged.
  EXPECT_EQ(ts::ToStartCodes(startCodes.data(), startCodes.size(), 0), startCodes);
}

}  // namespace
