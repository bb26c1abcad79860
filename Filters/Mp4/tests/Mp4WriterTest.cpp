// The movie writer on an in-memory sink: time tables, edit lists of short tracks, avcC, sample
// entries, failed writes, descriptors and the type rules.
#include <DirectShow/AmVideo.h>
#include <DirectShow/BaseClasses/CBaseAllocator.h>
#include <DirectShow/MmReg.h>
#include <DirectShow/Uuids.h>
#include <Mp4/DescriptorBuilder.h>
#include <Mp4/Movie.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Mp4TestSupport.h"

namespace {

using namespace mp4test;

// Real media samples from a memory allocator.
class SamplePool {
 public:
  // The count caps how many samples can be out at once, because GetBuffer waits for a free one.
  // The allocator starts with no references, hence the AddRef, and reserves its buffers only at
  // Commit.
  explicit SamplePool(long count = 64, long size = 1 << 20) {
    HRESULT hr = S_OK;
    m_allocator = new CMemAllocator(L"test pool", nullptr, &hr);
    m_allocator->AddRef();
    ALLOCATOR_PROPERTIES request{count, size, 1, 0}, actual{};
    m_allocator->SetProperties(&request, &actual);
    m_allocator->Commit();
  }
  // Tests declare the pool before the movie, so the movie is destroyed first and no longer holds
  // samples when the allocator is decommitted.
  ~SamplePool() {
    m_allocator->Decommit();
    m_allocator->Release();
  }
  // The caller owns the one reference returned. The data must fit the pool's buffer size, since
  // the copy doesn't check it.
  IMediaSample* Make(const std::vector<uint8_t>& data, REFERENCE_TIME start, REFERENCE_TIME stop, bool sync = true) {
    IMediaSample* s = nullptr;
    EXPECT_EQ(m_allocator->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    BYTE* p = nullptr;
    s->GetPointer(&p);
    std::memcpy(p, data.data(), data.size());
    s->SetActualDataLength(LONG(data.size()));
    s->SetTime(&start, &stop);
    s->SetSyncPoint(sync ? TRUE : FALSE);
    return s;
  }

 private:
  CMemAllocator* m_allocator;
};

// Pushes one sample and drops the test's reference.
HRESULT Push(MP4Writer::Track& track, SamplePool& pool, size_t size, REFERENCE_TIME start, REFERENCE_TIME stop,
             bool sync = true) {
  IMediaSample* s = pool.Make(std::vector<uint8_t>(size, 0x11), start, stop, sync);
  HRESULT hr = track.PushSample(s);
  // Whoever still needs the sample holds a reference of its own; the buffer returns to the pool
  // when the last one is released.
  s->Release();
  return hr;
}

// A 64x48 picture at 40 ms a frame (400000 units of 100 ns). The type carries no parameter sets,
// so these can reach the avcC only from the samples.
CMediaType H264Type() {
  CMediaType mt;
  mt.InitMediaType();
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = GUID{MAKEFOURCC('H', '2', '6', '4'), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  mt.formattype = FORMAT_VideoInfo;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  std::memset(vih, 0, sizeof(*vih));
  vih->AvgTimePerFrame = 400000;
  vih->bmiHeader.biWidth = 64;
  vih->bmiHeader.biHeight = 48;
  return mt;
}

// One run of the time table: starts in decode order, and the expected tables as (sample count,
// value) pairs on a 90000 scale, where 40 ms are 3600.
struct TimeCase {
  std::vector<REFERENCE_TIME> startsMs;
  REFERENCE_TIME lengthMs;
  std::vector<uint32_t> stts;   // pairs
  std::vector<uint32_t> ctts;   // pairs; empty: no ctts
  uint8_t cttsVersion;
};

class TimeTables : public ::testing::TestWithParam<TimeCase> {};

// Feeds start and stop times to a table and compares the boxes word by word. Both boxes hold
// version and flags at payload + 0, the entry count at + 4 and the pairs from + 8.
TEST_P(TimeTables, DecodeTimesAndCompositionOffsets) {
  const TimeCase& c = GetParam();
  MP4Writer::TimeTable table(90000, 333333);
  // Milliseconds become 100 ns units.
  for (REFERENCE_TIME s : c.startsMs) table.Add(s * 10000, (s + c.lengthMs) * 10000);
  MemorySink sink;
  ASSERT_EQ(table.WriteBoxes(sink), S_OK);
  Box stts, ctts;
  ASSERT_TRUE(Find(sink.bytes, "stts", &stts));
  ASSERT_EQ(U32(sink.bytes, stts.payload() + 4), c.stts.size() / 2);
  for (size_t i = 0; i < c.stts.size(); ++i) EXPECT_EQ(U32(sink.bytes, stts.payload() + 8 + 4 * i), c.stts[i]);
  // A ctts box must be absent when no offsets are expected, not merely empty.
  ASSERT_EQ(Find(sink.bytes, "ctts", &ctts), !c.ctts.empty());
  if (c.ctts.empty()) return;
  // The version is the first byte of the payload; version 1 makes the offsets signed.
  EXPECT_EQ(sink.bytes[ctts.payload()], c.cttsVersion);
  ASSERT_EQ(U32(sink.bytes, ctts.payload() + 4), c.ctts.size() / 2);
  for (size_t i = 0; i < c.ctts.size(); ++i) EXPECT_EQ(U32(sink.bytes, ctts.payload() + 8 + 4 * i), c.ctts[i]);
}

// In the B-frame case decoding runs at 0, 40, 80 and 120 ms while the pictures start at 0, 120, 40
// and 80. The offsets are 0, +80, -40 and -40 ms, or 0, 7200 and twice -3600.
INSTANTIATE_TEST_SUITE_P(
    Streams, TimeTables,
    ::testing::Values(
        // Plain decode order: durations from the distances, the last one from its stop time.
        TimeCase{{0, 40, 80}, 40, {3, 3600}, {}, 0},
        // B-frames among the first ten samples: composition offsets, negative ones in version 1.
        TimeCase{{0, 120, 40, 80}, 40, {4, 3600}, {1, 0, 1, 7200, 2, uint32_t(-3600)}, 1},
        // More than ten samples in order: the eleventh goes through the analysed table.
        TimeCase{{0, 40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 440}, 40, {12, 3600}, {}, 0}));

// Two tracks start one second apart. The movie has to begin with the earlier one although it was
// added second, and the later one needs an empty edit to keep its place.
TEST(Mp4Movie, ShortTracksTakePartInTheMovieStartAndGetEditLists) {
  MemorySink sink;
  SamplePool pool;
  MP4Writer::Movie movie(&sink);
  const CMediaType pcm = PcmType(48000, 2, 16);
  auto late = movie.AddTrack(&pcm);   // three samples of 10 ms from 2 s
  auto early = movie.AddTrack(&pcm);  // twenty samples of 10 ms from 1 s
  ASSERT_TRUE(late && early);
  // 1920 bytes are 480 frames of 4 bytes, or 10 ms at 48000 Hz, so sizes and times agree.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Push(*late, pool, 1920, 20000000 + i * 100000, 20000000 + (i + 1) * 100000), S_OK);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Push(*early, pool, 1920, 10000000 + i * 100000, 10000000 + (i + 1) * 100000), S_OK);
  late->MarkEnded();
  early->MarkEnded();
  movie.SetStopping();
  movie.WriteAllChunks();
  REFERENCE_TIME duration = 0;
  ASSERT_EQ(movie.Close(&duration), S_OK);
  // The late track ends at 2.03 s and the early one at 1.2 s; counted from 1 s this gives
  // 10300000.
  EXPECT_EQ(duration, 20000000 - 10000000 + 3 * 100000);  // from the early start to the late end

  Box elst;
  // Entries of 12 bytes start at payload + 8: duration, media time, rate. The first is the empty
  // edit, marked by media time -1, and the second begins at + 20.
  ASSERT_TRUE(Find(sink.bytes, "moov/trak/edts/elst", &elst, 0));
  EXPECT_EQ(U32(sink.bytes, elst.payload() + 8), 90000u);          // one second of empty edit
  EXPECT_EQ(U32(sink.bytes, elst.payload() + 12), 0xFFFFFFFFu);
  EXPECT_EQ(U32(sink.bytes, elst.payload() + 20), 2700u);           // 30 ms of media
  Box trak2;
  ASSERT_TRUE(Find(sink.bytes, "moov/trak", &trak2, 1));
  bool hasEdts = false;
  for (const Box& b : Children(sink.bytes, trak2.payload(), trak2.offset + trak2.size))
    hasEdts |= b.type == MP4Writer::FourCC("edts");
  EXPECT_FALSE(hasEdts) << "the earliest track starts the movie";
}

// The box along a path inside the n-th track.
bool FindInTrack(const std::vector<uint8_t>& data, int track, const std::string& path, Box* out) {
  // Picks the track first and then descends by first match, which Find can't do because its index
  // applies to the last name only. Fields in front of children aren't skipped here, so a path
  // can't lead through stsd.
  Box box;
  if (!Find(data, "moov/trak", &box, track)) return false;
  size_t from = 0;
  // After the last name slash equals the path's length, so from passes it and ends the loop.
  while (from <= path.size()) {
    const size_t slash = std::min(path.find('/', from), path.size());
    const std::string name = path.substr(from, slash - from);
    // A name that isn't four characters long becomes type 0, which no ordinary box has.
    const uint32_t type = name.size() == 4 ? uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
                                                 uint32_t(uint8_t(name[2])) << 8 | uint8_t(name[3])
                                           : 0;
    bool found = false;
    for (const Box& child : Children(data, box.payload(), box.offset + box.size))
      if (child.type == type) {
        // The child list was built before the loop began, so box can be overwritten while it is
        // walked.
        box = child;
        found = true;
        break;
      }
    if (!found) return false;
    from = slash + 1;
  }
  *out = box;
  return true;
}

// The frame length has to match the config bytes: 0x94 differs from 0x90 in the one bit that
// selects frames of 960 samples instead of 1024.
struct AvCase {
  int rate;
  uint8_t asc0, asc1;   // AudioSpecificConfig of AAC LC stereo at the rate
  uint32_t frameLength;
};

class AudioVideoTimes : public ::testing::TestWithParam<AvCase> {};

// One second of 25 fps video with B-frames whose last picture in decode order is not the last one
// shown, and AAC frames after the encoder's priming frame (timed before the first input, preroll).
TEST_P(AudioVideoTimes, DurationsFromTheLastPictureShownAndThePrimingCut) {
  const AvCase& c = GetParam();
  MemorySink sink;
  // The largest case needs 25 pictures and 52 audio frames at once, 77 samples; the default pool
  // of 64 would run dry and GetBuffer would wait forever.
  SamplePool pool(128, 4096);  // the chunks hold every sample until the movie is closed
  MP4Writer::Movie movie(&sink);
  const CMediaType video = H264Type();
  const CMediaType audio = AacType(c.rate, {c.asc0, c.asc1});
  auto v = movie.AddTrack(&video);
  auto a = movie.AddTrack(&audio);
  ASSERT_TRUE(v && a);
  // Presentation order 0..24; decode order I P B B P B B ... ending with a B-picture.
  const int order[] = {0, 3, 1, 2, 6, 4, 5, 9, 7, 8, 12, 10, 11, 15, 13, 14, 18, 16, 17, 21, 19, 20, 24, 22, 23};
  // The last picture pushed is number 23, which ends at 960 ms, while number 24 ends at 1000 ms. A
  // duration taken from the last sample in decode order would be one picture short.
  for (int n : order)
    ASSERT_EQ(Push(*v, pool, 500, n * 400000LL, (n + 1) * 400000LL, n == 0), S_OK);
  // 1024 samples at 44100 Hz give 232199 instead of 232199.5, so the times drift slightly from the
  // true sample count.
  const REFERENCE_TIME frame = REFERENCE_TIME(c.frameLength) * 10000000 / c.rate;  // truncated like the encoder
  // Enough whole frames to pass one second: 10000000 / 232199 is 43, plus one makes 44.
  const int frames = int(10000000 / frame) + 1;
  // Index -1 is the priming frame, which runs from -frame to 0 and is marked as preroll.
  for (int i = -1; i < frames; ++i) {
    IMediaSample* s = pool.Make(std::vector<uint8_t>(300, 0x21), i * frame, (i + 1) * frame);
    s->SetPreroll(i < 0 ? TRUE : FALSE);
    ASSERT_EQ(a->PushSample(s), S_OK);
    s->Release();
  }
  v->MarkEnded();
  a->MarkEnded();
  movie.SetStopping();
  movie.WriteAllChunks();
  REFERENCE_TIME duration = 0;
  ASSERT_EQ(movie.Close(&duration), S_OK);

  // The priming frame isn't counted: 44 frames at 44100 Hz give 91951 units. The product needs 64
  // bits, as 47 * 1024 * 90000 is already beyond 32.
  const uint32_t audioMovieUnits = uint32_t(uint64_t(frames) * c.frameLength * 90000 / c.rate);
  // Compared in milliseconds; the longer track decides, here audio with 1021 ms against 1000 ms of
  // video at 44100 Hz.
  EXPECT_EQ(duration / 10000, std::max<int64_t>(1000, int64_t(frames) * c.frameLength * 1000 / c.rate));
  Box mvhd, vtkhd, atkhd, amdhd, astts, elst;
  ASSERT_TRUE(Find(sink.bytes, "moov/mvhd", &mvhd));
  ASSERT_TRUE(FindInTrack(sink.bytes, 0, "tkhd", &vtkhd));
  ASSERT_TRUE(FindInTrack(sink.bytes, 1, "tkhd", &atkhd));
  // The duration lies at payload + 20 in a version 0 tkhd, and at + 16 in mvhd and mdhd.
  EXPECT_EQ(U32(sink.bytes, vtkhd.payload() + 20), 90000u) << "25 pictures of 40 ms";
  // One unit of rounding is allowed; the signed 64-bit difference keeps a smaller value from
  // wrapping around.
  EXPECT_LE(std::abs(int64_t(U32(sink.bytes, atkhd.payload() + 20)) - int64_t(audioMovieUnits)), 1);
  EXPECT_EQ(U32(sink.bytes, mvhd.payload() + 16), std::max(90000u, U32(sink.bytes, atkhd.payload() + 20)));

  // Audio: every frame lasts its sample count; the media holds the priming frame too.
  ASSERT_TRUE(FindInTrack(sink.bytes, 1, "mdia/mdhd", &amdhd));
  EXPECT_EQ(U32(sink.bytes, amdhd.payload() + 16), uint32_t(frames + 1) * c.frameLength);
  ASSERT_TRUE(FindInTrack(sink.bytes, 1, "mdia/minf/stbl/stts", &astts));
  // A single entry proves that the truncated timestamps didn't leak into the durations; otherwise
  // frames would differ by a sample here and there.
  ASSERT_EQ(U32(sink.bytes, astts.payload() + 4), 1u);
  EXPECT_EQ(U32(sink.bytes, astts.payload() + 8), uint32_t(frames + 1));
  EXPECT_EQ(U32(sink.bytes, astts.payload() + 12), c.frameLength);

  // The audio track's edit list starts its presentation after the priming; the video has none.
  EXPECT_FALSE(FindInTrack(sink.bytes, 0, "edts", &elst)) << "the video starts the movie";
  ASSERT_TRUE(FindInTrack(sink.bytes, 1, "edts/elst", &elst));
  EXPECT_EQ(U32(sink.bytes, elst.payload() + 4), 1u);
  EXPECT_EQ(U32(sink.bytes, elst.payload() + 8), U32(sink.bytes, atkhd.payload() + 20));
  // The media time skips exactly one frame, so playback begins with the first frame after the
  // priming.
  EXPECT_EQ(U32(sink.bytes, elst.payload() + 12), c.frameLength);
}

// The three cases push 44, 47 and 51 audio frames after the priming one.
INSTANTIATE_TEST_SUITE_P(Rates, AudioVideoTimes,
                         ::testing::Values(AvCase{44100, 0x12, 0x10, 1024}, AvCase{48000, 0x11, 0x90, 1024},
                                           AvCase{48000, 0x11, 0x94, 960}));

// The format block brings no parameter sets, so the avcC depends on the sample alone: one holds
// only a coded picture (0x65), the other has an SPS (0x67) and a PPS (0x68) in front of it.
TEST(Mp4Movie, AvcCListsOnlyTheParameterSetsTheStreamDelivered) {
  const std::vector<uint8_t> idr = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00};
  const std::vector<uint8_t> withSets = {0, 0, 0, 1, 0x67, 0x64, 0x00, 0x1F, 0xAC, 0, 0, 0, 1, 0x68, 0xEE, 0x3C, 0x80,
                                         0, 0, 1, 0x65, 0x88, 0x84};
  struct Case {
    std::vector<uint8_t> sample;
    std::vector<uint8_t> avcC;
  };
  // Expected bytes: version, profile, compatibility, level, 0xFF for 4-byte lengths, 0xE0 plus the
  // SPS count, each set behind a 2-byte length, then the PPS count. Without sets, profile to level
  // stay 0 and both counts are 0.
  const Case cases[] = {
      {idr, {1, 0, 0, 0, 0xFF, 0xE0, 0}},
      {withSets, {1, 0x64, 0x00, 0x1F, 0xFF, 0xE1, 0, 5, 0x67, 0x64, 0x00, 0x1F, 0xAC, 1, 0, 4, 0x68, 0xEE, 0x3C, 0x80}},
  };
  for (const Case& c : cases) {
    MemorySink sink;
    SamplePool pool;
    MP4Writer::Movie movie(&sink);
    const CMediaType mt = H264Type();
    auto track = movie.AddTrack(&mt);
    IMediaSample* s = pool.Make(c.sample, 0, 400000);
    ASSERT_EQ(track->PushSample(s), S_OK);
    s->Release();
    track->MarkEnded();
    ASSERT_EQ(movie.Close(nullptr), S_OK);
    Box avcC;
    ASSERT_TRUE(Find(sink.bytes, "moov/trak/mdia/minf/stbl/stsd/avc1/avcC", &avcC));
    std::vector<uint8_t> payload(sink.bytes.begin() + long(avcC.payload()),
                                 sink.bytes.begin() + long(avcC.offset + avcC.size));
    EXPECT_EQ(payload, c.avcC);
    // Start codes became 4-byte lengths and the bytes before the next start code were dropped.
    Box mdat;
    ASSERT_TRUE(Find(sink.bytes, "mdat", &mdat));
    // The first word of the media data is the first NAL unit's length. The SPS counts 5 bytes
    // without the zero that belongs to the next start code; the lone picture keeps its final zero
    // and counts 4.
    EXPECT_EQ(U32(sink.bytes, mdat.payload()), c.sample == idr ? 4u : 5u);
  }
}

TEST(Mp4Movie, PcmSampleEntryKeepsRateChannelsAndSampleSize) {
  MemorySink sink;
  SamplePool pool;
  MP4Writer::Movie movie(&sink);
  const CMediaType pcm = PcmType(96000, 6, 24);
  auto track = movie.AddTrack(&pcm);
  // A frame has 6 channels of 3 bytes, 18 in all, so 960 frames last 10 ms at 96000 Hz.
  ASSERT_EQ(Push(*track, pool, 18 * 960, 0, 100000), S_OK);
  track->MarkEnded();
  ASSERT_EQ(movie.Close(nullptr), S_OK);
  Box mdhd, lpcm;
  ASSERT_TRUE(Find(sink.bytes, "moov/trak/mdia/mdhd", &mdhd));
  // PCM tracks use the sample rate as their media time scale.
  EXPECT_EQ(U32(sink.bytes, mdhd.payload() + 12), 96000u);
  ASSERT_TRUE(Find(sink.bytes, "moov/trak/mdia/minf/stbl/stsd/lpcm", &lpcm));
  // The version 2 fields follow 28 bytes of ordinary sound entry: 8 common and 20 for audio.
  const size_t v2 = lpcm.payload() + 28;
  double rate = 0;
  // The rate is stored as a big-endian 64-bit double. Its halves are joined into an integer, and
  // memcpy then reads those bits as a double.
  uint64_t bits = (uint64_t(U32(sink.bytes, v2 + 4)) << 32) | U32(sink.bytes, v2 + 8);
  std::memcpy(&rate, &bits, sizeof(rate));
  EXPECT_EQ(rate, 96000.0);
  EXPECT_EQ(U32(sink.bytes, v2 + 12), 6u);   // channels
  EXPECT_EQ(U32(sink.bytes, v2 + 20), 24u);  // bits per sample
  EXPECT_EQ(U32(sink.bytes, v2 + 24), 0xCu); // signed, packed, little-endian
}

// The limit leaves 100 bytes beyond the first chunk, less than one 19200-byte sample, so the
// second chunk can't be written.
TEST(Mp4Movie, AFailedWriteIsReportedAndNeverIndexed) {
  MemorySink sink;
  SamplePool pool;
  MP4Writer::Movie movie(&sink);
  const CMediaType pcm = PcmType(48000, 2, 16);
  auto track = movie.AddTrack(&pcm);
  // The first chunk (eleven samples of 0.1 s) fits; the second one does not.
  sink.limit = 16 + 8 + 11 * 19200 + 100;
  HRESULT last = S_OK;
  // Samples are gathered into chunks, so the error appears only at the push that causes the second
  // chunk to be written. The loop stops there, and 30 samples are more than enough to reach it.
  for (int i = 0; i < 30 && SUCCEEDED(last); ++i) last = Push(*track, pool, 19200, i * 1000000LL, (i + 1) * 1000000LL);
  EXPECT_TRUE(FAILED(last)) << "the sender hears of the failed write";
  track->MarkEnded();
  sink.limit = size_t(-1);  // the medium recovers: the index is still written
  // The earlier failure still decides the result, even though the index itself can now be written.
  EXPECT_TRUE(FAILED(movie.Close(nullptr)));
  Box stsz, stco;
  ASSERT_TRUE(Find(sink.bytes, "moov/trak/mdia/minf/stbl/stsz", &stsz));
  // The sample count of stsz follows its version and common size fields, hence payload + 8; in
  // stco the chunk count is at + 4.
  EXPECT_EQ(U32(sink.bytes, stsz.payload() + 8), 11u) << "only the samples that were written are indexed";
  ASSERT_TRUE(Find(sink.bytes, "moov/trak/mdia/minf/stbl/stco", &stco));
  EXPECT_EQ(U32(sink.bytes, stco.payload() + 4), 1u);
}

// The track is halted before any sample arrives. The moov box has to fill the whole output, which
// rules out an empty mdat as well as stray bytes.
TEST(Mp4Movie, StopWithoutSamplesWritesOnlyTheMovieBox) {
  MemorySink sink;
  MP4Writer::Movie movie(&sink);
  const CMediaType pcm = PcmType(48000, 2, 16);
  auto track = movie.AddTrack(&pcm);
  track->Halt(false);
  ASSERT_EQ(movie.Close(nullptr), S_OK);
  const auto top = Children(sink.bytes, 0, sink.bytes.size());
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].type, MP4Writer::FourCC("moov"));
  EXPECT_EQ(top[0].size, sink.bytes.size());
}

// Each size byte carries 7 bits, with the top bit set when another follows. 200 is 1 * 128 + 72,
// so it is written as 0x81, 0x48; size 0 still takes one byte.
TEST(Mp4Descriptor, SizesAreWrittenInSevenBitGroups) {
  MP4Writer::DescriptorBuilder empty(0x05);
  EXPECT_EQ(empty.Serialised(), (std::vector<uint8_t>{0x05, 0x00}));
  MP4Writer::DescriptorBuilder big(0x05);
  std::vector<uint8_t> body(200, 7);
  big.Append(body.data(), body.size());
  const auto s = big.Serialised();
  ASSERT_EQ(s.size(), big.SerialisedSize());
  EXPECT_EQ(s[1], 0x81);
  EXPECT_EQ(s[2], 0x48);
}

TEST(Mp4TypeHandler, AcceptsTheStreamsItCanWrite) {
  CMediaType yuy2;
  yuy2.InitMediaType();
  yuy2.majortype = MEDIATYPE_Video;
  yuy2.subtype = MEDIASUBTYPE_YUY2;
  yuy2.formattype = FORMAT_VideoInfo;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(yuy2.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  std::memset(vih, 0, sizeof(*vih));
  vih->bmiHeader.biWidth = 64;
  vih->bmiHeader.biHeight = 48;
  vih->bmiHeader.biBitCount = 16;
  // 64 * 48 pixels of 2 bytes are 6144; one byte more must be refused below.
  yuy2.SetSampleSize(64 * 48 * 2);
  EXPECT_TRUE(MP4Writer::TypeHandler::Accepts(&yuy2));
  yuy2.SetSampleSize(64 * 48 * 2 + 1);
  EXPECT_FALSE(MP4Writer::TypeHandler::Accepts(&yuy2)) << "sample size must be the DIB size";

  const CMediaType h264 = H264Type();
  EXPECT_TRUE(MP4Writer::TypeHandler::Accepts(&h264));
  const CMediaType pcm = PcmType(44100, 2, 16);
  EXPECT_TRUE(MP4Writer::TypeHandler::Accepts(&pcm));
  CMediaType mp3 = PcmType(44100, 2, 16);
  // Only the tag changes, while the subtype stays that of PCM, so the refusal shows that the
  // format block is looked at too.
  reinterpret_cast<WAVEFORMATEX*>(mp3.pbFormat)->wFormatTag = 0x55;
  EXPECT_FALSE(MP4Writer::TypeHandler::Accepts(&mp3));
  CMediaType stream;
  stream.InitMediaType();
  stream.majortype = MEDIATYPE_Stream;
  EXPECT_FALSE(MP4Writer::TypeHandler::Accepts(&stream));
  // Create answers a type that Accepts refuses with null.
  EXPECT_EQ(MP4Writer::TypeHandler::Create(&stream), nullptr);
}

// The entry of a track after one sample of the given type.
std::vector<uint8_t> EntryChild(const CMediaType& mt, const std::string& path) {
  // Writes a complete movie from one small sample and returns the payload of a box inside the
  // sample entry. An empty result means that the track was refused or the box is missing, so
  // callers compare or check the size.
  MemorySink sink;
  SamplePool pool;
  MP4Writer::Movie movie(&sink);
  auto track = movie.AddTrack(&mt);
  // ASSERT macros work only in functions returning void, hence the EXPECT with a separate early
  // return.
  EXPECT_TRUE(track);
  if (!track) return {};
  IMediaSample* s = pool.Make({0, 0, 0, 1, 0xB6, 0x10}, 0, 400000);
  track->PushSample(s);
  s->Release();
  track->MarkEnded();
  movie.Close(nullptr);
  Box box;
  if (!Find(sink.bytes, "moov/trak/mdia/minf/stbl/stsd/" + path, &box)) return {};
  return std::vector<uint8_t>(sink.bytes.begin() + long(box.payload()), sink.bytes.begin() + long(box.offset + box.size));
}

// Builds a format whose parameter sets sit in the sequence header, each behind a 2-byte big-endian
// length, instead of in the samples.
CMediaType Mpeg2VideoType(const std::vector<uint8_t>& sequenceHeader) {
  CMediaType mt;
  mt.InitMediaType();
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = GUID{MAKEFOURCC('A', 'V', 'C', '1'), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  mt.formattype = FORMAT_MPEG2Video;
  // The struct already contains the first element of dwSequenceHeader, so the size is counted from
  // that field's offset; sizeof would add bytes behind a short header.
  const ULONG size = ULONG(FIELD_OFFSET(MPEG2VIDEOINFO, dwSequenceHeader[0]) + sequenceHeader.size());
  auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(mt.AllocFormatBuffer(size));
  std::memset(info, 0, size);
  info->hdr.bmiHeader.biWidth = 64;
  info->hdr.bmiHeader.biHeight = 48;
  info->hdr.AvgTimePerFrame = 400000;
  // Profile 100 and level 31 come back as the second and fourth bytes of the expected avcC.
  info->dwProfile = 100;
  info->dwLevel = 31;
  info->dwFlags = 4;
  info->cbSequenceHeader = DWORD(sequenceHeader.size());
  std::memcpy(info->dwSequenceHeader, sequenceHeader.data(), sequenceHeader.size());
  return mt;
}

// The compatibility byte 0x40 isn't in any format field, only in the SPS; it must appear in the
// avcC when the SPS is whole and be 0 otherwise. A claimed length of 9 with 2 bytes left yields no
// sets at all.
TEST(Mp4TypeHandler, AvcCFromTheSequenceHeaderClaimsOnlyWholeParameterSets) {
  const std::vector<uint8_t> sps = {0, 4, 0x67, 0x64, 0x40, 0x1F};
  const std::vector<uint8_t> pps = {0, 3, 0x68, 0xEE, 0x3C};
  std::vector<uint8_t> both = sps;
  both.insert(both.end(), pps.begin(), pps.end());
  EXPECT_EQ(EntryChild(Mpeg2VideoType(both), "avc1/avcC"),
            (std::vector<uint8_t>{1, 100, 0x40, 31, 0xFF, 0xE1, 0, 4, 0x67, 0x64, 0x40, 0x1F, 1, 0, 3, 0x68, 0xEE, 0x3C}));
  // A parameter set whose length runs past the header is not claimed.
  EXPECT_EQ(EntryChild(Mpeg2VideoType({0, 9, 0x67, 0x64}), "avc1/avcC"),
            (std::vector<uint8_t>{1, 100, 0, 31, 0xFF, 0xE0, 0}));
  // An empty sequence header must give the same result as a cut-off one: profile and level from
  // the format, both counts 0.
  EXPECT_EQ(EntryChild(Mpeg2VideoType({}), "avc1/avcC"), (std::vector<uint8_t>{1, 100, 0, 31, 0xFF, 0xE0, 0}));
}

TEST(Mp4TypeHandler, DivxConfigurationComesFromTheFormatBlock) {
  CMediaType mt;
  mt.InitMediaType();
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = GUID{MAKEFOURCC('X', 'V', 'I', 'D'), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  mt.formattype = FORMAT_VideoInfo;
  // Reserves 12 bytes behind the header for the decoder configuration; the rising values from 0xA0
  // make a shift or a missing byte visible.
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER) + 12));
  std::memset(vih, 0, sizeof(VIDEOINFOHEADER) + 12);
  vih->bmiHeader.biWidth = 64;
  vih->bmiHeader.biHeight = 48;
  for (int i = 0; i < 12; ++i) reinterpret_cast<uint8_t*>(vih + 1)[i] = uint8_t(0xA0 + i);
  const std::vector<uint8_t> esds = EntryChild(mt, "mp4v/esds");
  ASSERT_GT(esds.size(), 12u);
  // The decoder-specific descriptor (tag 5, 12 bytes) holds the format block's extra bytes.
  const std::vector<uint8_t> expected = {5, 12, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB};
  // The descriptor is nested inside others in the esds, so the bytes are searched for as one run
  // instead of at a fixed position.
  EXPECT_NE(std::search(esds.begin(), esds.end(), expected.begin(), expected.end()), esds.end());
}

}  // namespace
