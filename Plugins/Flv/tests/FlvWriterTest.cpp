// The FLV writer made by CLSID from the registered library, in graphs fed with H.264 (B-frames,
// start codes) and AAC demuxed from an ffmpeg-made clip; ffprobe and ffmpeg judge the files.
#include <Flv/CFlvMuxer.h>

#include <DirectShow/EvCode.h>
#include <DirectShow/VfwMsgs.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <sstream>

#include "Mp4TestSupport.h"
#include "PluginTestSupport.h"
#include "support/GraphFixture.h"
#include "support/PacketSource.h"

namespace {

using filtertest::Graph;
using filtertest::PacketSource;
using filtertest::StreamSpec;
using mp4test::Run;
using mp4test::ScratchDir;
using plugintest::Ffmpeg;
using plugintest::PacketSpan;
using plugintest::ToneFrequency;

// Three seconds of 320x240 at 25 fps with B-frames, and a 440 Hz tone in AAC, made once.
const mp4test::Streams& Clip(std::string* sourceFile = nullptr) {
  static ScratchDir dir;
  static mp4test::Streams streams;
  static bool made = false;
  static const std::string path = dir.Path("clip.mp4");
  if (!made) {
    made = true;
    std::string out;
    EXPECT_TRUE(Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                    "-i sine=frequency=440:sample_rate=44100 -t 3 -c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p "
                    "-c:a aac -ac 2 '" + path + "' 2>&1", &out)) << out;
    EXPECT_TRUE(mp4test::DemuxH264Aac(path, &streams));
  }
  if (sourceFile) *sourceFile = path;
  return streams;
}

struct Recording {
  Graph graph;
  PacketSource* source = nullptr;
  IBaseFilter* writer = nullptr;
  HRESULT connect = E_FAIL;

  // An empty file name leaves the writer without one.
  Recording(const std::vector<StreamSpec>& streams, const std::string& file) {
    source = new PacketSource(streams);
    source->AddRef();
    EXPECT_EQ(CoCreateInstance(CLSID_FlvMuxer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&writer)), S_OK);
    if (!writer) return;
    EXPECT_EQ(graph.Add(source, L"source"), S_OK);
    EXPECT_EQ(graph.Add(writer, L"writer"), S_OK);
    if (!file.empty()) EXPECT_EQ(SetFile(file), S_OK);
    connect = S_OK;
    for (size_t i = 0; i < streams.size() && SUCCEEDED(connect); ++i)
      connect = graph.Connect(source->Pin(int(i)), filtertest::PinOf(writer, int(i)));
  }
  ~Recording() {
    graph.Control()->Stop();
    if (writer) writer->Release();
    source->Release();
  }
  HRESULT SetFile(const std::string& file) {
    IFileSinkFilter* sink = nullptr;
    writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
    const std::wstring name(file.begin(), file.end());
    HRESULT hr = sink->SetFileName(name.c_str(), nullptr);
    sink->Release();
    return hr;
  }
  bool Record() {
    if (graph.Control()->Run() < 0) return false;
    const bool complete = graph.WaitForEvent(EC_COMPLETE, 20000);
    return SUCCEEDED(graph.Control()->Stop()) && complete;
  }
};

std::string Hex(const std::vector<uint8_t>& data, size_t from, size_t n) {
  std::string out;
  char byte[4];
  for (size_t i = from; i < from + n && i < data.size(); ++i) {
    std::snprintf(byte, sizeof(byte), "%02X ", data[i]);
    out += byte;
  }
  return out;
}

TEST(FlvWriter, H264AndAacClipMakesAFileFfmpegPlaysWhole) {
  std::string sourceFile;
  const mp4test::Streams& clip = Clip(&sourceFile);
  ASSERT_FALSE(clip.video.packets.empty());
  ScratchDir dir;
  const std::string out = dir.Path("out.flv");
  {
    Recording rec({clip.video, clip.audio}, out);
    ASSERT_EQ(rec.connect, S_OK);
    ASSERT_TRUE(rec.Record());
  }
  EXPECT_EQ(Ffmpeg("-i '" + out + "' -f null -"), "");

  auto v = mp4test::Probe(out, "v:0");
  EXPECT_EQ(v["codec_name"], "h264");
  EXPECT_EQ(v["width"], "320");
  EXPECT_EQ(v["nb_read_frames"], std::to_string(clip.video.packets.size()));
  auto a = mp4test::Probe(out, "a:0");
  EXPECT_EQ(a["codec_name"], "aac");
  EXPECT_EQ(a["sample_rate"], "44100");
  EXPECT_EQ(a["nb_read_frames"], std::to_string(clip.audio.packets.size()));

  // The tail of both streams is there.
  EXPECT_GT(PacketSpan(out, "v:0").second, 2.95);
  EXPECT_GT(PacketSpan(out, "a:0").second, 2.95);
  EXPECT_NEAR(ToneFrequency(out), 440.0, 3.0);

  // B-frames keep their order: the decoded pictures are the source's, in the source's order.
  const std::string decode = " -map 0:v:0 -f framemd5 - 2>/dev/null | grep -v '^#' | cut -d, -f6";
  std::string ours, theirs;
  mp4test::Run("ffmpeg -nostdin -v error -i '" + out + "'" + decode, &ours);
  mp4test::Run("ffmpeg -nostdin -v error -i '" + sourceFile + "'" + decode, &theirs);
  EXPECT_FALSE(ours.empty());
  EXPECT_EQ(ours, theirs);

  // Header, first PreviousTagSize, and the size of the last tag at the end.
  const std::vector<uint8_t> file = mp4test::ReadFile(out);
  ASSERT_GT(file.size(), 30u);
  EXPECT_EQ(Hex(file, 0, 13), "46 4C 56 01 05 00 00 00 09 00 00 00 00 ");
  size_t at = 13, lastTag = 0, tags = 0;
  while (at + 11 <= file.size() - 4) {
    const size_t dataSize = (size_t(file[at + 1]) << 16) | (size_t(file[at + 2]) << 8) | file[at + 3];
    lastTag = 11 + dataSize;
    at += lastTag;
    ASSERT_LE(at + 4, file.size());
    EXPECT_EQ(mp4test::U32(file, at), lastTag) << "tag " << tags;
    at += 4;
    ++tags;
  }
  EXPECT_EQ(at, file.size());
  EXPECT_EQ(tags, clip.video.packets.size() + clip.audio.packets.size() + 2);  // and two sequence headers
}

TEST(FlvWriter, FileNameAndFileFailuresAreReported) {
  const mp4test::Streams& clip = Clip();
  ScratchDir dir;
  Recording rec({clip.video}, dir.Path("first.flv"));
  ASSERT_EQ(rec.connect, S_OK);
  // A name too long is refused and the old one kept.
  EXPECT_EQ(rec.SetFile("/tmp/" + std::string(300, 'n') + ".flv"), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  IFileSinkFilter* sink = nullptr;
  rec.writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
  LPOLESTR name = nullptr;
  ASSERT_EQ(sink->GetCurFile(&name, nullptr), S_OK);
  const std::string first = dir.Path("first.flv");
  EXPECT_EQ(std::wstring(name), std::wstring(first.begin(), first.end()));
  CoTaskMemFree(name);
  sink->Release();

  // A file that cannot be made, or whose header cannot be written, fails the pause.
  for (const std::string& bad : {dir.Path("missing/folder.flv"), std::string("/dev/full")}) {
    ASSERT_EQ(rec.SetFile(bad), S_OK);
    EXPECT_TRUE(FAILED(rec.graph.Control()->Pause())) << bad;
    rec.graph.Control()->Stop();
  }
}

// A disk that fills up in the middle of a recording: the writer aborts the graph with the error.
TEST(FlvWriter, WriteFailureInTheMiddleAbortsTheGraph) {
  const mp4test::Streams& clip = Clip();
  ScratchDir dir;
  Recording rec({clip.video, clip.audio}, dir.Path("limited.flv"));
  ASSERT_EQ(rec.connect, S_OK);
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = 32 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  ASSERT_EQ(rec.graph.Control()->Run(), S_OK);
  LONG_PTR error = 0;
  const bool aborted = rec.graph.WaitForEvent(EC_ERRORABORT, 20000, &error);
  rec.graph.Control()->Stop();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(FAILED(HRESULT(error)));
}

// Without a file no worker runs: the stream still passes and ends instead of blocking on a full queue.
TEST(FlvWriter, WithoutAFileTheStreamStillEnds) {
  const mp4test::Streams& clip = Clip();
  Recording rec({clip.video}, "");
  ASSERT_EQ(rec.connect, S_OK);
  ASSERT_EQ(rec.graph.Control()->Run(), S_OK);
  EXPECT_TRUE(rec.graph.WaitForEvent(EC_COMPLETE, 10000));
}

int PinCount(IBaseFilter* filter) {
  IEnumPins* pins = nullptr;
  if (filter->EnumPins(&pins) != S_OK) return -1;
  IPin* pin = nullptr;
  int count = 0;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    ++count;
    pin->Release();
  }
  pins->Release();
  return count;
}

TEST(FlvWriter, TakesOneVideoAndOneAudioPin) {
  const mp4test::Streams& clip = Clip();
  ScratchDir dir;
  Recording full({clip.video, clip.audio}, dir.Path("full.flv"));
  ASSERT_EQ(full.connect, S_OK);
  EXPECT_EQ(PinCount(full.writer), 2);  // no third pin

  Recording twice({clip.video, clip.video}, dir.Path("twice.flv"));
  EXPECT_TRUE(FAILED(twice.connect));
  EXPECT_EQ(PinCount(twice.writer), 2);
  IPin* free = filtertest::PinOf(twice.writer, 1);
  EXPECT_EQ(free->ReceiveConnection(twice.source->Pin(1), &clip.video.type), VFW_E_ALREADY_CONNECTED);
}

}  // namespace
