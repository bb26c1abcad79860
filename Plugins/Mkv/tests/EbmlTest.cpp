// The bytes of the EBML elements and the track entries made from media types.
#include <Mkv/CEBML.h>
#include <Mkv/CMKVMuxer.h>
#include <Mkv/CSeek.h>
#include <Mkv/CSimpleBlock.h>
#include <Mkv/CVoid.h>
#include <gtest/gtest.h>

#include <DirectShow/Uuids.h>

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the element to a memory stream and returns the bytes. It also checks that the size
// written equals GetSize(true), so each test that goes through here covers the size calculation
// too.
Bytes Written(CID& element) {
  IStream* stream = nullptr;
  // TRUE makes the stream free its memory block on the last Release, so nothing else has to be
  // freed here.
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  EXPECT_EQ(element.Write(stream), 0);
  STATSTG stat{};
  stream->Stat(&stat, STATFLAG_NONAME);
  Bytes bytes(size_t(stat.cbSize.QuadPart));
  // Writing left the position at the end of the stream; without this seek the read would return
  // nothing.
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  // An empty vector may have a null data pointer, and an element that was never set writes no
  // bytes.
  if (!bytes.empty()) stream->Read(bytes.data(), ULONG(bytes.size()), &read);
  stream->Release();
  EXPECT_EQ(uint64_t(bytes.size()), element.GetSize(true));
  return bytes;
}

TEST(Ebml, LengthsIdsAndScalars) {
  struct Case {
    uint64_t value;
    Bytes bytes;
  } lengths[] = {{0, {0x80}},
                 {126, {0xFE}},
                 {127, {0x40, 0x7F}},
                 {16382, {0x7F, 0xFE}},
                 {16383, {0x20, 0x3F, 0xFF}},
                 {CLength::kUnknown, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}};
  // A length field with all its value bits set is reserved for the unknown length, so each width
  // ends one value early: 126 is the last to fit one byte (0xFE) and 127 already takes two (0x40
  // 0x7F). In the same way 16382 fits two bytes and 16383 needs three.
  for (const Case& c : lengths) {
    CLength length(c.value);
    EXPECT_EQ(Written(length), c.bytes) << c.value;
  }

  CEBML ebml;
  ebml.DocType.SetString("matroska");
  ebml.DocTypeVersion.Set(1);
  ebml.DocTypeReadVersion.Set(1);
  // 0x93 is the one-byte length 19: DocType takes 2 + 1 + 8 = 11 bytes and the two version
  // elements 4 each.
  Bytes expected = {0x1A, 0x45, 0xDF, 0xA3, 0x93, 0x42, 0x82, 0x88, 'm', 'a', 't', 'r', 'o', 's', 'k', 'a',
                    0x42, 0x87, 0x81, 0x01, 0x42, 0x85, 0x81, 0x01};
  EXPECT_EQ(Written(ebml), expected);

  CUInt zero(0xD7);
  EXPECT_EQ(Written(zero), Bytes{});  // never set: not written
  zero.Set(0);
  EXPECT_EQ(Written(zero), (Bytes{0xD7, 0x81, 0x00}));
  // Signed values are cut to the fewest two's complement bytes, so -2 is the single byte 0xFE.
  CInt negative(0x4461);
  negative.Set(-2);
  EXPECT_EQ(Written(negative), (Bytes{0x44, 0x61, 0x81, 0xFE}));

  CSeek seek;
  seek.AddEntry(0x1549A966, 4198);
  // The payload length 0x8C is 12: 2 + 1 + 4 bytes for the identifier and 2 + 1 + 2 for the
  // position, where 4198 is 0x1066.
  const Bytes entry = {0x4D, 0xBB, 0x8C, 0x53, 0xAB, 0x84, 0x15, 0x49, 0xA9, 0x66, 0x53, 0xAC, 0x82, 0x10, 0x66};
  EXPECT_EQ(Written(*seek.List()[0]), entry);

  CSimpleBlock block;
  block.m_track.m_value = 2;
  block.m_relative = 40;
  block.m_keyframe = true;
  const Bytes frame(100, 0x55);
  block.m_frame.Set(frame.data(), frame.size());
  const Bytes written = Written(block);
  // One byte of ID, one of length, four of block header and 100 of frame. The length byte 0xE8
  // stands for 104, then come track 2 (0x82), the 16-bit relative time 40 (0x0028) and the key
  // frame flag 0x80.
  ASSERT_EQ(written.size(), 106u);
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 6), (Bytes{0xA3, 0xE8, 0x82, 0x00, 0x28, 0x80}));
}

// A Void fills any space of two bytes or more exactly, widening its length field where it must.
TEST(Ebml, VoidFillsExactly) {
  // The totals sit on both sides of each width change. 128 is 1 ID byte + 1 length byte + 126 of
  // payload; 129 would need a payload of 127, which one length byte cannot state, so it becomes 1
  // + 2 + 126. Likewise 16385 is 1 + 2 + 16382 and 16386 is 1 + 3 + 16382.
  for (uint64_t total : {2ull, 3ull, 127ull, 128ull, 129ull, 130ull, 16385ull, 16386ull, 1728105ull}) {
    CVoid fill = CVoid::Filling(total);
    EXPECT_EQ(fill.GetSize(true), total);
    const Bytes bytes = Written(fill);
    EXPECT_EQ(bytes.size(), total);
    EXPECT_EQ(bytes[0], 0xEC);
  }
}

// Builds an 'AVC1' type whose stated header size may differ from the bytes really present: the
// block is sized from sequenceHeader, while declared only goes into cbSequenceHeader.
CMediaType AvcType(const Bytes& sequenceHeader, ULONG declared, REFERENCE_TIME avg) {
  CMediaType mt;
  mt.InitMediaType();
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = GUID{MAKEFOURCC('A', 'V', 'C', '1'), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  mt.formattype = FORMAT_MPEG2Video;
  // offsetof leaves out the structure's own placeholder array, so the block ends exactly with the
  // last header byte and an overlong read would leave it.
  const ULONG size = ULONG(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + sequenceHeader.size());
  auto* mvi = reinterpret_cast<MPEG2VIDEOINFO*>(mt.AllocFormatBuffer(size));
  std::memset(mvi, 0, size);
  mvi->hdr.AvgTimePerFrame = avg;
  mvi->hdr.bmiHeader.biWidth = 320;
  mvi->hdr.bmiHeader.biHeight = 240;
  mvi->hdr.dwPictAspectRatioX = 4;
  mvi->hdr.dwPictAspectRatioY = 3;
  mvi->cbSequenceHeader = declared;
  mvi->dwProfile = 100;
  mvi->dwLevel = 31;
  mvi->dwFlags = 4;
  std::memcpy(mvi->dwSequenceHeader, sequenceHeader.data(), sequenceHeader.size());
  return mt;
}

TEST(MkvTracks, H264RecordFromTheSequenceHeader) {
  // Two parameter sets, each after a 16-bit big-endian length: four bytes starting with 0x67, then
  // three starting with 0x68.
  const Bytes header = {0, 4, 0x67, 0x64, 0x00, 0x1F, 0, 3, 0x68, 0xEE, 0x3C};
  CTrackEntry track;
  const CMediaType type = AvcType(header, ULONG(header.size()), 400000);
  ASSERT_EQ(CMKVMuxer::MakeTrack(&type, &track), S_OK);
  EXPECT_STREQ(reinterpret_cast<const char*>(track.CodecID.Data().data()), "V_MPEG4/ISO/AVC");
  // The 15 characters plus the terminating zero, which the string comparison above relies on.
  EXPECT_EQ(track.CodecID.Data().size(), 16u);
  EXPECT_EQ(track.CodecPrivate.Data(),
            (Bytes{1, 100, 0x00, 31, 0xFF, 0xE1, 0, 4, 0x67, 0x64, 0x00, 0x1F, 1, 0, 3, 0x68, 0xEE, 0x3C}));
  // 400000 units of 100 ns are 40000000 ns, which is 25 frames a second.
  EXPECT_EQ(track.DefaultDuration.Get(), 40000000u);
  EXPECT_FLOAT_EQ(track.Video.FrameRate.Get(), 25.0f);
  EXPECT_EQ(track.Video.PixelHeight.Get(), 240u);
  // The display size carries the 4:3 aspect ratio rather than a size in pixels.
  EXPECT_EQ(track.Video.DisplayWidth.Get(), 4u);

  // A stated size past the block and a parameter-set length past the end stay within the block;
  // a frame duration of 0 gives no DefaultDuration.
  const Bytes broken = {0, 4, 0x67, 0x64, 0x00, 0x1F, 0x7F, 0xFF, 0x68};
  CTrackEntry bounded;
  // The block holds 9 header bytes but states 5000, and the second length, 0x7FFF, has a single
  // byte behind it.
  const CMediaType brokenType = AvcType(broken, 5000, 0);
  ASSERT_EQ(CMKVMuxer::MakeTrack(&brokenType, &bounded), S_OK);
  // The second set is dropped whole, and the record ends after the first without a count for the
  // second kind.
  EXPECT_EQ(bounded.CodecPrivate.Data(), (Bytes{1, 100, 0x00, 31, 0xFF, 0xE1, 0, 4, 0x67, 0x64, 0x00, 0x1F}));
  EXPECT_FALSE(bounded.DefaultDuration.IsPresent());
  EXPECT_FALSE(bounded.Video.FrameRate.IsPresent());
}

// With no subtype given, one is made by putting the format tag in the first field of the GUID. The
// extra bytes follow the WAVEFORMATEX directly and cbSize counts them.
CMediaType WaveType(WORD tag, DWORD rate, WORD channels, WORD bits, const Bytes& extra, const GUID* subtype = nullptr) {
  CMediaType mt;
  mt.InitMediaType();
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = subtype ? *subtype : GUID{tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  mt.formattype = FORMAT_WaveFormatEx;
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(ULONG(sizeof(WAVEFORMATEX) + extra.size())));
  std::memset(wf, 0, sizeof(WAVEFORMATEX));
  wf->wFormatTag = tag;
  wf->nSamplesPerSec = rate;
  wf->nChannels = channels;
  wf->wBitsPerSample = bits;
  wf->cbSize = WORD(extra.size());
  std::memcpy(wf + 1, extra.data(), extra.size());
  return mt;
}

TEST(MkvTracks, AudioRows) {
  struct Case {
    CMediaType type;
    const char* codec;
    float rate, outputRate;  // outputRate 0: absent
    uint64_t channels, bits;  // bits 0: absent
  } cases[] = {
      {WaveType(0x2000, 48000, 2, 0, {}, &MEDIASUBTYPE_DOLBY_AC3), "A_AC3", 48000.0f, 0, 2, 0},
      {WaveType(0x00FF, 44100, 2, 16, {0x13, 0x10, 0x56, 0xE5, 0x98}), "A_AAC", 22050.0f, 44100.0f, 2, 16},
      {WaveType(0x00FF, 44100, 2, 16, {0x12, 0x10}), "A_AAC", 44100.0f, 0, 2, 16},
      {WaveType(1, 44100, 2, 16, {}), "A_PCM/INT/LIT", 44100.0f, 0, 2, 16},
  };
  // Both AAC rows state 44100 Hz in the wave format and differ only in their extra bytes: the
  // five-byte form must give half that rate as the sampling frequency and 44100 as the output
  // rate, the two-byte form 44100 and no output rate.
  for (Case& c : cases) {
    // A new entry for each row, so that the checks for absent elements cannot see values left by
    // the row before.
    CTrackEntry track;
    ASSERT_EQ(CMKVMuxer::MakeTrack(&c.type, &track), S_OK) << c.codec;
    EXPECT_STREQ(reinterpret_cast<const char*>(track.CodecID.Data().data()), c.codec);
    EXPECT_FLOAT_EQ(track.Audio.SamplingFrequency.Get(), c.rate) << c.codec;
    EXPECT_EQ(track.Audio.OutputSamplingFrequency.IsPresent(), c.outputRate > 0) << c.codec;
    EXPECT_EQ(track.Audio.Channels.Get(), c.channels) << c.codec;
    EXPECT_EQ(track.Audio.BitDepth.IsPresent(), c.bits > 0) << c.codec;
    EXPECT_EQ(track.TrackType.Get(), 2u);
  }
}

}  // namespace
