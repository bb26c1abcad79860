// The multiplexer in graphs: test sources feed it, the File Writer (created by CLSID from the
// registered system filter library) writes the file, ffprobe and ffmpeg check it.
#include <DirectShow/EvCode.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <Mp4/Mpeg4Mux.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Mp4TestSupport.h"
#include "support/GraphFixture.h"
#include "support/PacketSource.h"

namespace {

using namespace mp4test;
using filtertest::Graph;
using filtertest::Packet;
using filtertest::PacketSource;
using filtertest::StreamSpec;

// The test program uses a registry of its own, into which the system filter library is registered
// before anything reads the registry.
struct Registry {
  std::string dir;
  // Stays false unless the registration program ran and exited with 0. Most tests assert it first,
  // as they cannot create the File Writer otherwise.
  bool registered = false;
  Registry() {
    char pattern[] = "/tmp/mc_mp4_registry_XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir = pattern;
    // Set before the fork, so that the child registers into the same directory.
    setenv("MC_REGISTRY_DIR", dir.c_str(), 1);
#ifdef MC_SYSFILTERS_LIBRARY
    pid_t pid = fork();
    if (pid == 0) {
      execl(MC_REGSVR, "mcregsvr", "/s", MC_SYSFILTERS_LIBRARY, static_cast<char*>(nullptr));
      // Reached only if execl failed. _exit ends the child without running the exit handlers of
      // the test program, and the nonzero code leaves registered false in the parent.
      _exit(127);
    }
    int status = 0;
    registered = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
  }
  ~Registry() {
    // The overload with an error code does not throw, which matters in a destructor.
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};
// Built before main runs, so the registry is in place before the first test starts.
Registry g_registry;

// A complete graph of source, mux and File Writer. The constructor wires it, Record runs it to the
// end, and the destructor stops it and drops the references. The finished file should be read only
// after Stop.
struct Recording {
  Graph graph;
  PacketSource* source = nullptr;
  Mpeg4Mux* mux = nullptr;
  IBaseFilter* writer = nullptr;

  Recording(const std::vector<StreamSpec>& streams, const std::string& file) {
    source = new PacketSource(streams);
    // The fixture holds a reference of its own to each filter, given back in the destructor, so
    // the raw pointers stay usable for as long as the Recording lives.
    source->AddRef();
    HRESULT hr = S_OK;
    mux = static_cast<Mpeg4Mux*>(Mpeg4Mux::CreateInstance(nullptr, &hr));
    mux->AddRef();
    EXPECT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&writer)),
              S_OK);
    EXPECT_EQ(graph.Add(source, L"source"), S_OK);
    EXPECT_EQ(graph.Add(mux, L"mux"), S_OK);
    // Without a writer the graph stays unconnected. The expectation above has already failed the
    // test by then.
    if (!writer) return;
    EXPECT_EQ(graph.Add(writer, L"writer"), S_OK);
    IFileSinkFilter* sink = nullptr;
    writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
    // Widens byte by byte, which is correct for the plain ASCII paths used here.
    const std::wstring name(file.begin(), file.end());
    EXPECT_EQ(sink->SetFileName(name.c_str(), nullptr), S_OK);
    sink->Release();
    // Stream i goes to input i. The mux adds its next input only when the previous one is
    // connected, so the order matters.
    for (size_t i = 0; i < streams.size(); ++i)
      EXPECT_EQ(graph.Connect(source->Pin(int(i)), mux->GetPin(int(i))), S_OK);
    EXPECT_EQ(graph.Connect(mux->Output(), filtertest::PinOf(writer, 0)), S_OK);
  }
  ~Recording() {
    // Covers tests that leave early through a failed assertion; after Record the graph is merely
    // stopped a second time.
    graph.Control()->Stop();
    if (writer) writer->Release();
    mux->Release();
    source->Release();
  }
  // Runs until the File Writer reports the end of the stream, then stops (which writes the moov).
  bool Record() {
    if (graph.Control()->Run() < 0) return false;
    // Stop is called even if the wait ran out, so the graph does not stay running after a failure.
    const bool complete = graph.WaitForEvent(EC_COMPLETE, 20000);
    return SUCCEEDED(graph.Control()->Stop()) && complete;
  }
};

std::string Ffmpeg(const std::string& args) {
  std::string out;
  // Error output is merged into the result, so with -f null an empty string means that ffmpeg
  // found nothing to complain about.
  mp4test::Run("ffmpeg -nostdin -hide_banner -v error " + args + " 2>&1", &out);
  return out;
}

// H.264 with B-frames and AAC, made once for the tests of this program.
const Streams& H264AacStreams(std::string* sourceFile = nullptr) {
  // The directory is static so that the source file outlives the first caller; a later test may
  // still decode it.
  static ScratchDir dir;
  static Streams streams;
  static bool made = false;
  static const std::string path = dir.Path("source.mp4");
  if (!made) {
    // Set before the work is done, so a failing ffmpeg is run once and not again for each caller.
    made = true;
    std::string out;
    // Two seconds at 25 frames per second make the 50 pictures expected later. The -bf 2 option
    // allows the B-frames that force decode order and display order apart.
    const bool ok = mp4test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                        "-i sine=frequency=440:sample_rate=48000 -t 2 -c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p "
                        "-c:a aac -ac 2 '" + path + "' 2>&1",
                        &out);
    EXPECT_TRUE(ok) << out;
    EXPECT_TRUE(DemuxH264Aac(path, &streams));
  }
  if (sourceFile) *sourceFile = path;
  return streams;
}

bool AllBoxesCoverTheFile(const std::vector<uint8_t>& file) {
  // Keeps the end of the last box. Trailing bytes that form no box, or a last box that claims too
  // much, make it differ from the file size.
  size_t end = 0;
  for (const Box& b : Children(file, 0, file.size())) end = b.offset + b.size;
  return end == file.size();
}

// Checks a recording of reordered video and audio in three ways: the tools report no problem, the
// stream properties are right, and the decoded pictures equal those of the source.
TEST(Mp4MuxGraph, H264AndAacWithBFramesMakeAValidFile) {
  ASSERT_TRUE(g_registry.registered);
  std::string sourceFile;
  const Streams& streams = H264AacStreams(&sourceFile);
  ASSERT_FALSE(streams.video.packets.empty());
  ScratchDir dir;
  const std::string out = dir.Path("out.mp4");
  {
    // The inner scope destroys the graph, and with it the writer, before the file is examined.
    Recording rec({streams.video, streams.audio}, out);
    ASSERT_TRUE(rec.Record());
  }
  std::string problems;
  // The order of the redirections matters: error output goes to the pipe first, and only then is
  // standard output thrown away.
  mp4test::Run("ffprobe -v warning -loglevel warning -show_format '" + out + "' 2>&1 >/dev/null", &problems);
  EXPECT_EQ(problems, "");
  EXPECT_EQ(Ffmpeg("-i '" + out + "' -f null -"), "");

  auto v = Probe(out, "v:0");
  EXPECT_EQ(v["codec_name"], "h264");
  EXPECT_EQ(v["width"], "320");
  EXPECT_EQ(v["height"], "240");
  EXPECT_EQ(v["r_frame_rate"], "25/1");
  EXPECT_EQ(v["nb_read_frames"], "50");
  EXPECT_NEAR(std::atof(v["duration"].c_str()), 2.0, 0.05);
  auto a = Probe(out, "a:0");
  EXPECT_EQ(a["codec_name"], "aac");
  EXPECT_EQ(a["sample_rate"], "48000");
  EXPECT_EQ(a["channels"], "2");
  // Each packet pushed into the audio input must come back as one sample.
  EXPECT_EQ(a["nb_frames"], std::to_string(streams.audio.packets.size()));
  EXPECT_NEAR(std::atof(a["duration"].c_str()), 2.0, 0.1);

  // Key frames as the source marked them, in decode order.
  std::string flags;
  mp4test::Run("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + out + "'", &flags);
  std::stringstream ss(flags);
  size_t i = 0;
  for (std::string line; std::getline(ss, line); ++i) {
    // Guards the index below in case the file holds more packets than were sent.
    ASSERT_LT(i, streams.video.packets.size());
    EXPECT_EQ(line.find('K') != std::string::npos, streams.video.packets[i].sync) << "packet " << i;
  }
  // The loop alone would accept a file with too few packets; the count catches that.
  EXPECT_EQ(i, streams.video.packets.size());

  // The reordered stream decodes to the same pictures in the same order as the source.
  const std::string decode = " -map 0:v:0 -f framemd5 - 2>/dev/null | grep -v '^#' | cut -d, -f6";
  // Comment lines are dropped and only the sixth field, the picture hash, is kept, so differing
  // time stamps do not disturb the comparison.
  std::string ours, theirs;
  mp4test::Run("ffmpeg -nostdin -v error -i '" + out + "'" + decode, &ours);
  mp4test::Run("ffmpeg -nostdin -v error -i '" + sourceFile + "'" + decode, &theirs);
  // Two failed decodes would both give an empty string and compare equal.
  EXPECT_FALSE(ours.empty());
  EXPECT_EQ(ours, theirs);
}

// Makes 16-bit little-endian PCM whose values change from sample to sample, so that lost, repeated
// or shifted data shows up in a comparison.
std::vector<uint8_t> PcmBytes(size_t frames, int channels) {
  std::vector<uint8_t> pcm(frames * size_t(channels) * 2);
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    // The index counts single samples across all channels, not frames. Sample 8 is 8 * 37 + 1 =
    // 297, stored as the bytes 0x29 0x01.
    const uint16_t v = uint16_t(i * 37 + (i >> 3));
    pcm[2 * i] = uint8_t(v);
    pcm[2 * i + 1] = uint8_t(v >> 8);
  }
  return pcm;
}

StreamSpec PcmStream(int rate, const std::vector<uint8_t>& pcm, size_t framesPerPacket, long buffers = 30) {
  StreamSpec spec{PcmType(rate, 2, 16), {}, buffers, 0};
  // Four bytes per frame, as the type is fixed to two channels of 16 bits. Packets of 4800 frames
  // are 19200 bytes and last 0.1 s at 48000 Hz.
  const size_t bytes = framesPerPacket * 4;
  for (size_t at = 0, n = 0; at < pcm.size(); at += bytes, ++n) {
    Packet p;
    p.data.assign(pcm.begin() + long(at), pcm.begin() + long(std::min(pcm.size(), at + bytes)));
    // Times are worked out from the total frame count, not by adding up durations, so rounding
    // does not accumulate and each full packet stops exactly where the next one starts.
    p.start = REFERENCE_TIME(n * framesPerPacket) * 10000000 / rate;
    // Uses the real packet size, because the last packet may be shorter than the others.
    p.stop = REFERENCE_TIME(n * framesPerPacket + p.data.size() / 4) * 10000000 / rate;
    spec.packets.push_back(std::move(p));
  }
  return spec;
}

TEST(Mp4MuxGraph, Pcm96kStereoDecodesToTheSameSamples) {
  ASSERT_TRUE(g_registry.registered);
  ScratchDir dir;
  const std::string out = dir.Path("pcm.mp4");
  // 144000 frames, which is 1.5 s or 576000 bytes, sent as 15 packets.
  const std::vector<uint8_t> pcm = PcmBytes(96000 * 3 / 2, 2);
  {
    Recording rec({PcmStream(96000, pcm, 9600)}, out);
    ASSERT_TRUE(rec.Record());
  }
  EXPECT_EQ(Ffmpeg("-i '" + out + "' -f null -"), "");
  std::string problems;
  mp4test::Run("ffprobe -v warning -show_format '" + out + "' 2>&1 >/dev/null", &problems);
  EXPECT_EQ(problems, "");
  auto a = Probe(out, "a:0");
  // 96000 is more than a 16-bit field can hold, so this checks that the rate really comes from the
  // version 2 sound description.
  EXPECT_EQ(a["sample_rate"], "96000");
  EXPECT_EQ(a["channels"], "2");
  std::string decoded;
  mp4test::Run("ffmpeg -nostdin -v error -i '" + out + "' -f s16le -acodec pcm_s16le -", &decoded);
  // Has to be an assertion: std::equal below reads as many decoded bytes as there are in pcm.
  ASSERT_EQ(decoded.size(), pcm.size());
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), reinterpret_cast<const uint8_t*>(decoded.data())));
}

TEST(Mp4MuxGraph, OverwritingALongerFileLeavesNothingAfterTheLastBox) {
  ASSERT_TRUE(g_registry.registered);
  ScratchDir dir;
  const std::string out = dir.Path("old.mp4");
  {
    std::ofstream old(out, std::ios::binary);
    // The old file is 3 MiB, while the new recording carries only 19200 bytes of audio.
    std::vector<char> junk(3 << 20, 'x');
    old.write(junk.data(), std::streamsize(junk.size()));
  }
  {
    Recording rec({PcmStream(48000, PcmBytes(4800, 2), 960)}, out);
    ASSERT_TRUE(rec.Record());
  }
  const std::vector<uint8_t> file = ReadFile(out);
  // Shows that the file was cut down, not merely that its remainder was covered by another box.
  EXPECT_LT(file.size(), size_t(1) << 20);
  EXPECT_TRUE(AllBoxesCoverTheFile(file));
}

TEST(Mp4MuxGraph, StopWithoutSamplesLeavesOnlyTheMovieBox) {
  ASSERT_TRUE(g_registry.registered);
  ScratchDir dir;
  const std::string out = dir.Path("empty.mp4");
  {
    // The packet list is empty, so the stream ends without delivering a sample.
    Recording rec({StreamSpec{PcmType(48000, 2, 16), {}, 30, 4096}}, out);
    ASSERT_TRUE(rec.Record());
  }
  const std::vector<uint8_t> file = ReadFile(out);
  const auto top = Children(file, 0, file.size());
  // One top-level box means that no empty data box was left in front of the movie box.
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].type, MP4Writer::FourCC("moov"));
  EXPECT_TRUE(AllBoxesCoverTheFile(file));
}

// Follows the pins of the mux through a connection and a disconnection, then checks its type test
// and its seeking interface, without recording anything.
TEST(Mp4MuxGraph, EachConnectionAddsASparePin) {
  HRESULT hr = S_OK;
  Mpeg4Mux* mux = static_cast<Mpeg4Mux*>(Mpeg4Mux::CreateInstance(nullptr, &hr));
  mux->AddRef();
  PacketSource* source = new PacketSource({PcmStream(48000, PcmBytes(960, 2), 960)});
  source->AddRef();
  {
    // The inner scope lets the graph go before the last references to the filters are released.
    Graph graph;
    ASSERT_EQ(graph.Add(source, L"source"), S_OK);
    ASSERT_EQ(graph.Add(mux, L"mux"), S_OK);
    auto name = [&](int n) {
      PIN_INFO info{};
      mux->GetPin(n)->QueryPinInfo(&info);
      // QueryPinInfo hands out a reference to the filter, which would leak if it were not
      // released.
      if (info.pFilter) info.pFilter->Release();
      return std::wstring(info.achName);
    };
    // One free input and the output. The output comes last, so its index moves up when an input is
    // added.
    ASSERT_EQ(mux->GetPinCount(), 2);
    EXPECT_EQ(name(0), L"Input 1");
    EXPECT_EQ(name(1), L"Output");
    ASSERT_EQ(graph.Connect(source->Pin(0), mux->GetPin(0)), S_OK);
    ASSERT_EQ(mux->GetPinCount(), 3);
    EXPECT_EQ(name(1), L"Input 2");
    EXPECT_EQ(name(2), L"Output");
    // Both ends must be disconnected separately; one call does not free the other pin.
    source->Pin(0)->Disconnect();
    mux->GetPin(0)->Disconnect();
    // The surplus input goes away again, leaving a single free one.
    EXPECT_EQ(mux->GetPinCount(), 2);
    // An output pin without IStream behind it cannot connect; a video type is refused by the inputs.
    CMediaType rgb;
    rgb.InitMediaType();
    rgb.majortype = MEDIATYPE_Video;
    rgb.subtype = MEDIASUBTYPE_RGB32;
    EXPECT_EQ(static_cast<MuxInput*>(mux->GetPin(0))->CheckMediaType(&rgb), VFW_E_TYPE_NOT_ACCEPTED);

    // Seeking: media time only; the position of a stopped filter is the last file's duration.
    IMediaSeeking* seeking = nullptr;
    ASSERT_EQ(mux->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
    GUID format = GUID_NULL;
    EXPECT_EQ(seeking->GetTimeFormat(&format), S_OK);
    EXPECT_EQ(format, TIME_FORMAT_MEDIA_TIME);
    EXPECT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_NONE), S_OK);
    EXPECT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_FRAME), HRESULT(0x80040261L));
    LONGLONG converted = 0;
    // A null source format stands for the current one, which is media time, so the value comes
    // back unchanged.
    EXPECT_EQ(seeking->ConvertTimeFormat(&converted, nullptr, 1234, &TIME_FORMAT_MEDIA_TIME), S_OK);
    EXPECT_EQ(converted, 1234);
    EXPECT_EQ(seeking->ConvertTimeFormat(&converted, &TIME_FORMAT_FRAME, 1, nullptr), HRESULT(0x80040261L));
    LONGLONG position = -1;
    EXPECT_EQ(seeking->GetCurrentPosition(&position), S_OK);
    // Nothing has been recorded yet, so the last duration is zero.
    EXPECT_EQ(position, 0);
    DWORD caps = 0;
    EXPECT_EQ(seeking->GetCapabilities(&caps), S_OK);
    EXPECT_TRUE(caps & AM_SEEKING_CanGetCurrentPos);
    EXPECT_EQ(seeking->GetStopPosition(&position), E_NOINTERFACE);
    seeking->Release();
  }
  source->Release();
  mux->Release();
}

struct CopyCase {
  // The number of buffers in the allocator of the source, on which the mux bases its choice to
  // copy.
  long upstreamBuffers;
  bool copies;
};

class CopyPath : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyPath, SmallUpstreamPoolsAreCopied) {
  ASSERT_TRUE(g_registry.registered);
  const CopyCase c = GetParam();
  ScratchDir dir;
  const std::string out = dir.Path("copy.mp4");
  // One second in 100 packets of 480 frames. That is far more than either pool holds, so buffers
  // must be reused during the recording, and a sample kept without care would show overwritten
  // data.
  const std::vector<uint8_t> pcm = PcmBytes(48000, 2);
  {
    Recording rec({PcmStream(48000, pcm, 480, c.upstreamBuffers)}, out);
    // Asked after the constructor has connected the pins, as the decision depends on the
    // connection.
    EXPECT_EQ(static_cast<MuxInput*>(rec.mux->GetPin(0))->CopiesSamples(), c.copies);
    ASSERT_TRUE(rec.Record());
  }
  std::string decoded;
  mp4test::Run("ffmpeg -nostdin -v error -i '" + out + "' -f s16le -acodec pcm_s16le -", &decoded);
  ASSERT_EQ(decoded.size(), pcm.size());
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), reinterpret_cast<const uint8_t*>(decoded.data())));
}

// The two values lie on either side of the limit: 19 buffers are too few and samples are copied,
// 20 are enough.
INSTANTIATE_TEST_SUITE_P(Pools, CopyPath, ::testing::Values(CopyCase{19, true}, CopyCase{20, false}));

TEST(Mp4MuxGraph, StreamControlStartCutsPcmAtTheStartTime) {
  ASSERT_TRUE(g_registry.registered);
  ScratchDir dir;
  const std::string out = dir.Path("start.mp4");
  const std::vector<uint8_t> pcm = PcmBytes(48000, 2);  // one second in 0.1 s packets
  {
    Recording rec({PcmStream(48000, pcm, 4800)}, out);
    IAMStreamControl* control = nullptr;
    ASSERT_EQ(rec.mux->GetPin(0)->QueryInterface(IID_IAMStreamControl, reinterpret_cast<void**>(&control)), S_OK);
    // The third packet covers 0.2 s to 0.3 s, so the start falls in its middle and the packet has
    // to be cut, not just dropped or kept.
    const REFERENCE_TIME start = 2500000;  // 0.25 s, inside the third packet
    EXPECT_EQ(control->StartAt(&start, 7), S_OK);
    AM_STREAM_INFO info{};
    EXPECT_EQ(control->GetInfo(&info), S_OK);
    // Until the start time is reached the pin discards, and it says so even before the graph runs.
    EXPECT_EQ(info.dwFlags, DWORD(AM_STREAM_INFO_START_DEFINED | AM_STREAM_INFO_DISCARDING));
    control->Release();
    ASSERT_EQ(rec.graph.Control()->Run(), S_OK);
    LONG_PTR cookiePin = 0;
    EXPECT_TRUE(rec.graph.WaitForEvent(EC_STREAM_CONTROL_STARTED, 20000, &cookiePin));
    EXPECT_TRUE(rec.graph.WaitForEvent(EC_COMPLETE, 20000));
    ASSERT_EQ(rec.graph.Control()->Stop(), S_OK);
  }
  std::string decoded;
  mp4test::Run("ffmpeg -nostdin -v error -i '" + out + "' -f s16le -acodec pcm_s16le -", &decoded);
  // Two whole packets of 4800 frames and 2400 frames of the third make 12000 frames, or 48000
  // bytes.
  const size_t skipped = 12000 * 4;  // 0.25 s of stereo 16-bit
  ASSERT_EQ(decoded.size(), pcm.size() - skipped);
  // The sound must resume at exactly the first frame after the cut; an error of one frame would
  // fail here.
  EXPECT_TRUE(std::equal(pcm.begin() + long(skipped), pcm.end(), reinterpret_cast<const uint8_t*>(decoded.data())));
}

// The source goes on delivering after the mux has stopped (the graph stops downstream first): those
// late samples must not touch the movie Stop has closed.
TEST(Mp4MuxGraph, AFileThatCannotBeWrittenIsReportedToTheGraph) {
  ASSERT_TRUE(g_registry.registered);
  // Writes to /dev/full fail with a full-disk error, so no real disk has to be filled.
  Recording rec({PcmStream(48000, PcmBytes(48000 * 3, 2), 4800)}, "/dev/full");
  ASSERT_EQ(rec.graph.Control()->Run(), S_OK);
  LONG_PTR reason = 0;
  ASSERT_TRUE(rec.graph.WaitForEvent(EC_ERRORABORT, 20000, &reason));
  EXPECT_TRUE(FAILED(HRESULT(reason)));
  // Stop returns the failure too, so a caller that ignores events still learns of it.
  EXPECT_EQ(rec.graph.Control()->Stop(), STG_E_MEDIUMFULL);
  // The File Writer and the mux each report the failure once.
  const std::vector<LONG> later = rec.graph.Drain();
  // One report was taken by the wait above, so at most the other one may remain.
  EXPECT_LE(std::count(later.begin(), later.end(), EC_ERRORABORT), 1);
}

}  // namespace

#include "StreamSinkFilter.h"

namespace {

// Records a short PCM stream into a stream sink that starts with 'old' and may or may not shrink.
std::vector<uint8_t> RecordOver(const std::vector<uint8_t>& old, bool canShrink, int* commits = nullptr) {
  Graph graph;
  PacketSource* source = new PacketSource({PcmStream(48000, PcmBytes(4800, 2), 960)});
  source->AddRef();
  HRESULT hr = S_OK;
  Mpeg4Mux* mux = static_cast<Mpeg4Mux*>(Mpeg4Mux::CreateInstance(nullptr, &hr));
  mux->AddRef();
  StreamSinkFilter* sink = new StreamSinkFilter();
  sink->AddRef();
  // The old content must be in place before the graph runs, since the recording is written over
  // it.
  sink->Pin()->bytes = old;
  sink->Pin()->canShrink = canShrink;
  EXPECT_EQ(graph.Add(source, L"source"), S_OK);
  EXPECT_EQ(graph.Add(mux, L"mux"), S_OK);
  EXPECT_EQ(graph.Add(sink, L"sink"), S_OK);
  EXPECT_EQ(graph.Connect(source->Pin(0), mux->GetPin(0)), S_OK);
  EXPECT_EQ(graph.Connect(mux->Output(), sink->Pin()), S_OK);
  EXPECT_EQ(graph.Control()->Run(), S_OK);
  // Waits until the sink has seen the end of the stream, so that Stop does not cut the recording
  // short.
  EXPECT_TRUE(sink->Pin()->WaitForEnd(20000));
  EXPECT_EQ(graph.Control()->Stop(), S_OK);
  // Copied after Stop, when the movie box has been written, and before the release that may
  // destroy the sink.
  std::vector<uint8_t> bytes = sink->Pin()->bytes;
  if (commits) *commits = sink->Pin()->commits;
  sink->Release();
  mux->Release();
  source->Release();
  return bytes;
}

struct TailCase {
  // How many bytes the old file is longer than the new recording.
  size_t excess;
  bool canShrink;
  size_t grows;  // bytes the file keeps or gains after the last box of the new recording
};

class OlderFileTail : public ::testing::TestWithParam<TailCase> {};

// Each case records twice: once over nothing to learn the length, then over an old file of that
// length plus the excess. This relies on equal input giving a recording of equal length.
TEST_P(OlderFileTail, NothingOfTheOldFileFollowsTheLastBox) {
  const TailCase c = GetParam();
  int commits = 0;
  const size_t length = RecordOver({}, false, &commits).size();
  EXPECT_EQ(commits, 1) << "the file is completed downstream once";
  ASSERT_GT(length, 0u);
  // With an excess of 3, for example, the old file ends 3 bytes after the new recording, which is
  // less than the 8 bytes of a box header.
  const std::vector<uint8_t> file = RecordOver(std::vector<uint8_t>(length + c.excess, 'x'), c.canShrink);
  EXPECT_EQ(file.size(), length + c.grows);
  EXPECT_TRUE(AllBoxesCoverTheFile(file));
  // Whatever remains after the movie box must be a free box, which players skip.
  if (c.grows) EXPECT_EQ(Children(file, 0, file.size()).back().type, MP4Writer::FourCC("free"));
}

INSTANTIATE_TEST_SUITE_P(Streams, OlderFileTail,
                         ::testing::Values(TailCase{1000, false, 1000},  // a free box covers the rest
                                           TailCase{3, false, 8},        // too little for a header: 8 bytes
                                           TailCase{1000, true, 0}));    // a stream that shrinks just ends

}  // namespace

#include <Mp4/Journal.h>
#include <sys/mount.h>

namespace {

// The journal lies beside the recording under this name; the tests find, copy and forge it through
// this path.
std::string Journal(const std::string& file) { return file + ".journal"; }

// Copies at most limit bytes, so a smaller limit imitates a file that was cut off. The default is
// the largest size_t and copies everything.
void CopyBytes(const std::string& from, const std::string& to, size_t limit = size_t(-1)) {
  std::vector<uint8_t> bytes = ReadFile(from);
  if (bytes.size() > limit) bytes.resize(limit);
  std::ofstream(to, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                              std::streamsize(bytes.size()));
}

// Packets of all streams, as read.
int Packets(const std::string& file) {
  std::string out;
  // ffprobe prints one line per packet, so the line count is the number of packets.
  mp4test::Run("ffprobe -v error -show_entries packet=stream_index -of csv=p=0 '" + file + "' | wc -l", &out);
  return std::atoi(out.c_str());
}

std::string DecodeWarnings(const std::string& file) {
  std::string out;
  // Stricter than Ffmpeg above, since warnings count as well as errors.
  mp4test::Run("ffmpeg -nostdin -hide_banner -v warning -i '" + file + "' -f null - 2>&1", &out);
  return out;
}

// What a kill leaves: the journal and the file as they are while the graph runs (the journal taken
// first, as it never describes more than the file holds). Every chunk is written once the streams
// have ended, so a repair of that state gives the file that Stop writes, byte for byte.
TEST(Mp4Journal, TheRepairOfAKilledRecordingRebuildsTheIndexStopWouldWrite) {
  ASSERT_TRUE(g_registry.registered);
  const Streams& streams = H264AacStreams();
  ScratchDir dir;
  const std::string out = dir.Path("out.mp4"), cut = dir.Path("cut.mp4"), part = dir.Path("part.mp4");
  {
    Recording rec({streams.video, streams.audio}, out);
    ASSERT_EQ(rec.graph.Control()->Run(), S_OK);
    // The streams have ended but Stop has not been called, so the movie box is still missing from
    // the file copied below.
    ASSERT_TRUE(rec.graph.WaitForEvent(EC_COMPLETE, 20000));
    ASSERT_TRUE(std::filesystem::exists(Journal(out))) << "a journal while the file is written";
    CopyBytes(Journal(out), Journal(cut));
    CopyBytes(out, cut);
    // Part of the journal (cut inside a record) over part of the data (cut inside a chunk).
    CopyBytes(Journal(out), Journal(part), std::filesystem::file_size(Journal(out)) / 2);
    // Half of the journal and three quarters of the data: the repair has to cope with either one
    // describing or holding less than the other.
    CopyBytes(out, part, std::filesystem::file_size(out) * 3 / 4);
    ASSERT_EQ(rec.graph.Control()->Stop(), S_OK);
  }
  EXPECT_FALSE(std::filesystem::exists(Journal(out))) << "a normal end leaves no journal";

  REFERENCE_TIME duration = 0;
  ASSERT_EQ(MP4Writer::RepairRecording(cut, &duration), S_OK);
  // Durations are in units of 100 ns, so 2 s is 20000000.
  EXPECT_NEAR(double(duration) / 1e7, 2.0, 0.1);
  EXPECT_FALSE(std::filesystem::exists(Journal(cut)));
  EXPECT_TRUE(ReadFile(cut) == ReadFile(out)) << "the repaired file is the one Stop wrote";

  ASSERT_EQ(MP4Writer::RepairRecording(part, &duration), S_OK);
  EXPECT_EQ(DecodeWarnings(part), "");
  // The complete recording gives the upper bound for what the partial one can hold.
  const int packets = Packets(part), all = Packets(out);
  EXPECT_GT(packets, 25) << "at least a chunk";
  EXPECT_LT(packets, all) << "only what the journal described and the file held";
  EXPECT_EQ(all, int(streams.video.packets.size() + streams.audio.packets.size()));
  EXPECT_TRUE(AllBoxesCoverTheFile(ReadFile(part)));

  // Nothing to repair without a journal; a damaged journal is refused and the file left alone.
  EXPECT_EQ(MP4Writer::RepairRecording(out, &duration), S_FALSE);
  // Only four bytes are written, so nothing usable follows them.
  std::ofstream(Journal(out), std::ios::binary) << "MCJ1";
  EXPECT_TRUE(FAILED(MP4Writer::RepairRecording(out, &duration)));
  // The repaired copy was equal to this file earlier, so it serves as the reference for its
  // unchanged content.
  EXPECT_TRUE(ReadFile(out) == ReadFile(cut));
}

// A file system of 1 MiB (a tmpfs, mounted when the test may) fills up during the recording: the
// recording still ends as a playable file, holding what fitted, and the full disk is reported.
TEST(Mp4Journal, AFullDiskEndsTheRecordingAsAPlayableFile) {
  ASSERT_TRUE(g_registry.registered);
  ScratchDir dir;
  const std::string mountPoint = dir.Path("small");
  std::filesystem::create_directory(mountPoint);
  // The mount is tried only as root; without it the test is skipped and not failed.
  if (geteuid() != 0 || ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  // Declared after the scratch directory and before the recording, so it is destroyed between
  // them: the graph closes its files, then the file system is detached, and only then is the
  // directory removed.
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  const std::string out = mountPoint + "/out.mp4";
  {
    // Ten seconds of 48 kHz stereo PCM (1.9 MB).
    Recording rec({PcmStream(48000, PcmBytes(48000 * 10, 2), 4800)}, out);
    ASSERT_EQ(rec.graph.Control()->Run(), S_OK);
    LONG_PTR reason = 0;
    ASSERT_TRUE(rec.graph.WaitForEvent(EC_ERRORABORT, 20000, &reason));
    EXPECT_EQ(HRESULT(reason), STG_E_MEDIUMFULL);
    // Stop reports the full disk although it has managed to finish the file.
    EXPECT_EQ(rec.graph.Control()->Stop(), STG_E_MEDIUMFULL);
  }
  // The journal is removed here as well, since the index made it into the file.
  EXPECT_FALSE(std::filesystem::exists(Journal(out)));
  std::string problems;
  mp4test::Run("ffprobe -v warning '" + out + "' 2>&1 >/dev/null", &problems);
  EXPECT_EQ(problems, "");
  EXPECT_EQ(Ffmpeg("-i '" + out + "' -f null -"), "");
  const double audio = std::atof(Probe(out, "a:0")["duration"].c_str());
  RecordProperty("seconds kept", std::to_string(audio));
  // About 0.7 MiB of the 1 MiB went to the data.
  EXPECT_GT(audio, 2.0);
  EXPECT_LT(audio, 5.0);
}

}  // namespace
