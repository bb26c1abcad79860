// The QuickTime writer made by CLSID from the registered library, fed uncompressed video and PCM from
// a test source; ffprobe and ffmpeg judge the movies.
#include <QuickTimeWriter/CQuickTimeWriter.h>

#include <DirectShow/AmVideo.h>
#include <DirectShow/EvCode.h>
#include <DirectShow/Uuids.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "Mp4TestSupport.h"
#include "PluginTestSupport.h"
#include "support/GraphFixture.h"
#include "support/PacketSource.h"

namespace {

using filtertest::Packet;
using filtertest::StreamSpec;
using mp4test::ScratchDir;

// Packs four characters with the first in the high byte, so text needs at least four, including
// the trailing space of "rle ". The casts to uint8_t keep a character above 0x7F from
// sign-extending over the bytes before it.
DWORD Code(const char* text) {
  return (DWORD(uint8_t(text[0])) << 24) | (DWORD(uint8_t(text[1])) << 16) | (DWORD(uint8_t(text[2])) << 8) |
         DWORD(uint8_t(text[3]));
}

// Builds a VIDEOINFOHEADER type for uncompressed frames. For RGB a positive height means bottom-up
// rows, which the odd-width test depends on.
CMediaType VideoType(const GUID& subtype, WORD bits, LONG width, LONG height, REFERENCE_TIME frame) {
  CMediaType mt;
  mt.InitMediaType();
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = subtype;
  mt.formattype = FORMAT_VideoInfo;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  std::memset(vih, 0, sizeof(*vih));
  vih->AvgTimePerFrame = frame;
  BITMAPINFOHEADER& bih = vih->bmiHeader;
  bih.biSize = sizeof(BITMAPINFOHEADER);
  bih.biWidth = width;
  bih.biHeight = height;
  bih.biPlanes = 1;
  bih.biBitCount = bits;
  bih.biCompression = IsEqualGUID(subtype, MEDIASUBTYPE_YUY2) ? MAKEFOURCC('Y', 'U', 'Y', '2') : BI_RGB;
  // Rows are rounded up to four bytes: 33 pixels of 24 bits are 99 bytes and take 100. The height
  // is made positive because a negative one only marks top-down rows.
  bih.biSizeImage = DIBWIDTHBYTES(bih) * DWORD(std::abs(height));
  mt.SetSampleSize(bih.biSizeImage);
  return mt;
}

// Frames of a moving pattern; frame i lasts from start(i) to start(i + 1), with rate = num / den.
StreamSpec Video(const GUID& subtype, WORD bits, LONG width, LONG height, int count, LONGLONG num, LONGLONG den) {
  // Rounds to the nearest 100 ns from the frame number itself, so errors do not add up: at
  // 24000/1001 frame 1 starts at 417083 and frame 2 at 834167, not at twice the first.
  const auto start = [&](int i) { return REFERENCE_TIME((i * 10000000LL * den + num / 2) / num); };
  StreamSpec spec;
  spec.type = VideoType(subtype, bits, width, height, start(1));
  const size_t size = spec.type.GetSampleSize();
  for (int i = 0; i < count; ++i) {
    Packet p;
    p.data.resize(size);
    // The value depends on the byte's place and moves by 5 a frame, so neighbouring frames differ
    // and a compressor has real changes to store.
    for (size_t b = 0; b < size; ++b) p.data[b] = uint8_t((b * 7 / 3 + size_t(i) * 5) & 0xFF);
    p.start = start(i);
    p.stop = start(i + 1);
    spec.packets.push_back(std::move(p));
  }
  return spec;
}

// A 440 Hz tone in 0.1-second buffers.
StreamSpec Tone(int rate, int channels, int bits, double seconds) {
  StreamSpec spec;
  spec.type = mp4test::PcmType(rate, channels, bits);
  // A tenth of a second in sample frames, 2205 at 22050 Hz. The rates used here divide by ten
  // without a remainder, so the buffer times below match the data exactly.
  const int block = rate / 10;
  for (int b = 0; b < int(seconds * 10); ++b) {
    Packet p;
    for (int i = 0; i < block; ++i) {
      // The phase comes from the sample's place in the whole stream, not in its buffer. The tone
      // therefore runs on across buffer edges without a click that would disturb the frequency
      // count.
      const double value = std::sin(2 * M_PI * 440.0 * double(b * block + i) / rate) * 8000;
      for (int c = 0; c < channels; ++c) {
        if (bits == 8) {
          // 8-bit PCM is unsigned around 128, so the amplitude of 8000 becomes about 31 steps to
          // either side.
          p.data.push_back(uint8_t(128 + int(value / 256)));
        } else {
          const int16_t v = int16_t(value);
          // 16-bit PCM goes low byte first.
          p.data.push_back(uint8_t(v & 0xFF));
          p.data.push_back(uint8_t((v >> 8) & 0xFF));
        }
      }
    }
    p.start = REFERENCE_TIME(b) * 1000000;
    p.stop = p.start + 1000000;
    spec.packets.push_back(std::move(p));
  }
  return spec;
}

// A graph of one packet source and one writer, ready to run once the constructor is done. Tests
// check connect before recording, because a failed connection is kept there and not reported by
// the constructor. Leaving its scope stops the graph and drops the references.
struct Recording {
  filtertest::Graph graph;
  filtertest::PacketSource* source = nullptr;
  IBaseFilter* writer = nullptr;
  HRESULT connect = E_FAIL;

  // Codes of 0 keep the writer's own; an empty file name leaves the writer without one.
  Recording(const std::vector<StreamSpec>& streams, const std::string& file, DWORD video = 0, DWORD audio = 0) {
    source = new filtertest::PacketSource(streams);
    // Our own reference, given back in the destructor, keeps the source usable apart from the
    // graph's hold on it.
    source->AddRef();
    EXPECT_EQ(CoCreateInstance(CLSID_QuickTimeWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&writer)), S_OK);
    // Without a writer connect stays E_FAIL, so a test's check of it ends the test before the null
    // pointer is used.
    if (!writer) return;
    IQuickTimeWriter* qt = nullptr;
    writer->QueryInterface(IID_IQuickTimeWriter, reinterpret_cast<void**>(&qt));
    if (video) EXPECT_EQ(qt->SetVideoCodec(video), S_OK);
    if (audio) EXPECT_EQ(qt->SetAudioCodec(audio), S_OK);
    qt->Release();
    EXPECT_EQ(graph.Add(source, L"source"), S_OK);
    EXPECT_EQ(graph.Add(writer, L"writer"), S_OK);
    if (!file.empty()) EXPECT_EQ(SetFile(file), S_OK);
    connect = S_OK;
    // Stream i goes to writer pin i. The pin is looked up only at its turn, since the writer
    // offers a free pin beyond the connected ones; the first failure ends the loop and stays in
    // connect.
    for (size_t i = 0; i < streams.size() && SUCCEEDED(connect); ++i)
      connect = graph.Connect(source->Pin(int(i)), filtertest::PinOf(writer, int(i)));
  }
  ~Recording() {
    // Streaming has to end before the references to the filters are dropped.
    graph.Control()->Stop();
    if (writer) writer->Release();
    source->Release();
  }
  // Hands back the writer's answer, so that a test can also expect a refusal. Widening byte by
  // byte is right for ASCII paths only.
  HRESULT SetFile(const std::string& file) {
    IFileSinkFilter2* sink = nullptr;
    writer->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink));
    const std::wstring name(file.begin(), file.end());
    HRESULT hr = sink->SetFileName(name.c_str(), nullptr);
    sink->Release();
    return hr;
  }
  void SetOverwrite(bool overwrite) {
    IFileSinkFilter2* sink = nullptr;
    writer->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink));
    // Mode 0 clears the overwrite flag. A recording that never calls this replaces an existing
    // movie, as the last part of MovieCreationFailureFailsTheStart shows.
    sink->SetMode(overwrite ? AM_FILE_OVERWRITE : 0);
    sink->Release();
  }
  bool Record() {
    // Only negative results are failures; Run may also answer S_FALSE while the change of state is
    // still under way.
    if (graph.Control()->Run() < 0) return false;
    const bool complete = graph.WaitForEvent(EC_COMPLETE, 60000);
    // Stop stands first in the condition so that it also runs after a timeout. Callers read the
    // movie only after this, when the writer has been stopped.
    return SUCCEEDED(graph.Control()->Stop()) && complete;
  }
};

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// A field that ffprobe did not report becomes -1, which no expected duration or rate can match.
double Number(const std::string& text) { return text.empty() ? -1 : std::atof(text.c_str()); }

// One row: the code given to SetVideoCodec, the codec ffprobe must then find, and the input format
// that feeds it.
struct VideoCase {
  const char* code;
  const char* codec;  // ffprobe's name
  GUID subtype;
  WORD bits;
};

// Every image compressor of the toolbox, from the input formats the writer takes.
TEST(QuickTimeWriter, EveryVideoComponentMakesAMovieFfmpegPlays) {
  const VideoCase cases[] = {
      {"jpeg", "mjpeg", MEDIASUBTYPE_RGB32, 32},
      {"rle ", "qtrle", MEDIASUBTYPE_RGB24, 24},
      {"apcn", "prores", MEDIASUBTYPE_YUY2, 16},
      {"jpeg", "mjpeg", MEDIASUBTYPE_RGB565, 16},
      {"rle ", "qtrle", MEDIASUBTYPE_RGB555, 16},
  };
  ScratchDir dir;
  int n = 0;
  for (const VideoCase& c : cases) {
    SCOPED_TRACE(c.code);
    // Codes repeat among the cases, so the running number gives each its own file.
    const std::string file = dir.Path("video" + std::to_string(n++) + ".mov");
    {
      // The inner block destroys the recording before ffmpeg and ffprobe open the file.
      Recording rec({Video(c.subtype, c.bits, 320, 240, 25, 25, 1), Tone(44100, 2, 16, 1.0)}, file, Code(c.code));
      ASSERT_EQ(rec.connect, S_OK);
      ASSERT_TRUE(rec.Record());
    }
    // Ffmpeg returns what was printed at warning level or above, so an empty string means that the
    // whole movie decoded without complaint.
    EXPECT_EQ(plugintest::Ffmpeg("-i '" + file + "' -f null -"), "");
    auto v = mp4test::Probe(file, "v:0");
    EXPECT_EQ(v["codec_name"], c.codec);
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(v["height"], "240");
    EXPECT_EQ(v["r_frame_rate"], "25/1");
    EXPECT_EQ(v["nb_read_frames"], "25");
    EXPECT_NEAR(Number(v["duration"]), 1.0, 1e-9);
    // The animation compressor makes a key frame every five; the others are stored as not sync samples.
    std::string flags;
    mp4test::Run("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + file + "'", &flags);
    // ffprobe prints one line of flags for a packet, with a K on key frames. Of 25 animation
    // frames, numbers 0, 5, 10, 15 and 20 are keys, which makes 5.
    const size_t keys = size_t(std::count(flags.begin(), flags.end(), 'K'));
    EXPECT_EQ(keys, std::string(c.code) == "rle " ? 5u : 25u) << flags;
  }
}

// The frame rate is num / den, so {1, 2, 3} is three frames of two seconds each.
struct RateCase {
  LONGLONG num, den;
  int frames;
};

// Every frame ends at its exact place on the movie's time scale: no drift at NTSC rates, and frames
// of a second or more keep their length.
TEST(QuickTimeWriter, FrameDurationsAreExact) {
  const RateCase cases[] = {{24000, 1001, 96}, {25, 1, 50}, {30000, 1001, 120}, {1, 2, 3}, {2, 3, 2}};
  ScratchDir dir;
  int n = 0;
  for (const RateCase& c : cases) {
    SCOPED_TRACE(double(c.num) / double(c.den));
    const std::string file = dir.Path("rate" + std::to_string(n++) + ".mov");
    {
      Recording rec({Video(MEDIASUBTYPE_RGB32, 32, 64, 48, c.frames, c.num, c.den)}, file, Code("rle "));
      ASSERT_EQ(rec.connect, S_OK);
      ASSERT_TRUE(rec.Record());
    }
    EXPECT_EQ(plugintest::Ffmpeg("-i '" + file + "' -f null -"), "");
    auto v = mp4test::Probe(file, "v:0");
    EXPECT_EQ(v["nb_read_frames"], std::to_string(c.frames));
    // For 96 frames at 24000/1001 this is 96 * 1001 / 24000 = 4.004 seconds.
    const double expected = double(c.frames) * double(c.den) / double(c.num);
    // Half a unit of a 600 per second scale is allowed for the whole movie, not for each frame. At
    // 24000/1001 a frame lasts 25.025 units; rounding each to 25 would lose 2.4 units over 96
    // frames and fail here.
    EXPECT_NEAR(Number(v["duration"]), expected, 0.5 / 600 + 1e-9);
  }
  // Frames without any duration still get one unit each.
  const std::string file = dir.Path("untimed.mov");
  StreamSpec untimed = Video(MEDIASUBTYPE_RGB32, 32, 64, 48, 4, 25, 1);
  // Both sources of a duration are taken away: the frame time in the format here and the stop
  // times in the next line.
  reinterpret_cast<VIDEOINFOHEADER*>(untimed.type.pbFormat)->AvgTimePerFrame = 0;
  for (Packet& p : untimed.packets) p.stop = p.start;
  {
    Recording rec({untimed}, file, Code("rle "));
    ASSERT_EQ(rec.connect, S_OK);
    ASSERT_TRUE(rec.Record());
  }
  EXPECT_EQ(mp4test::Probe(file, "v:0")["nb_read_frames"], "4");
}

// Bottom-up RGB24 rows of an odd width are padded to four bytes: the picture comes out upright and
// unsheared, pixel for pixel (the animation compressor is lossless).
TEST(QuickTimeWriter, OddWidthBottomUpRgb24DecodesUnsheared) {
  const LONG width = 33, height = 17;
  StreamSpec spec = Video(MEDIASUBTYPE_RGB24, 24, width, height, 3, 25, 1);
  const size_t stride = 100;  // 99 bytes of pixels and one of padding
  ASSERT_EQ(spec.type.GetSampleSize(), stride * height);
  std::vector<uint8_t> expected;  // top-down BGR of every frame
  for (size_t f = 0; f < spec.packets.size(); ++f) {
    std::vector<uint8_t>& data = spec.packets[f].data;
    // Fills the padding with a value of its own, so that a padding byte taken for a pixel shows up
    // in the comparison.
    std::fill(data.begin(), data.end(), 0xEE);
    for (LONG y = 0; y < height; ++y)
      for (LONG x = 0; x < width; ++x) {
        // The frame number changes the first byte only. The largest values are 226, 208 and 240,
        // so nothing wraps and neighbouring pixels stay distinct.
        const uint8_t pixel[3] = {uint8_t(x * 7 + f), uint8_t(y * 13), uint8_t((x + y) * 5)};
        // Row y from the top is stored at height - 1 - y: the top row begins at byte 1600 of the
        // 1700 in a frame.
        std::memcpy(&data[size_t(height - 1 - y) * stride + size_t(x) * 3], pixel, 3);
        expected.insert(expected.end(), pixel, pixel + 3);
      }
  }
  ScratchDir dir;
  const std::string file = dir.Path("odd.mov");
  {
    Recording rec({spec}, file, Code("rle "));
    ASSERT_EQ(rec.connect, S_OK);
    ASSERT_TRUE(rec.Record());
  }
  std::string decoded;
  ASSERT_TRUE(mp4test::Run("ffmpeg -nostdin -v error -i '" + file + "' -f rawvideo -pix_fmt bgr24 -", &decoded));
  // The sizes must agree before memcmp reads both buffers: 33 * 17 pixels of 3 bytes in 3 frames
  // are 5049 bytes, without padding.
  ASSERT_EQ(decoded.size(), expected.size());
  EXPECT_EQ(std::memcmp(decoded.data(), expected.data(), expected.size()), 0);
}

// One row: the code given to SetAudioCodec, ffprobe's name for the result, and the PCM format that
// is fed in.
struct AudioCase {
  const char* code;
  const char* codec;
  int rate, channels, bits;
};

// Every audio encoder of the toolbox, and uncompressed sound; 8-bit input reaches the IMA encoder
// through the converter.
TEST(QuickTimeWriter, EveryAudioComponentCarriesTheTone) {
  const AudioCase cases[] = {
      {"ima4", "adpcm_ima_qt", 44100, 2, 16}, {"twos", "pcm_s16be", 44100, 2, 16},
      {"sowt", "pcm_s16le", 48000, 1, 16},    {"ulaw", "pcm_mulaw", 44100, 2, 16},
      {"NONE", "pcm_s16le", 44100, 2, 16},    {"ima4", "adpcm_ima_qt", 22050, 1, 8},
      {"NONE", "pcm_u8", 22050, 1, 8},
  };
  ScratchDir dir;
  int n = 0;
  for (const AudioCase& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.bits));
    const std::string file = dir.Path("audio" + std::to_string(n++) + ".mov");
    {
      Recording rec({Tone(c.rate, c.channels, c.bits, 3.0)}, file, 0, Code(c.code));
      ASSERT_EQ(rec.connect, S_OK);
      ASSERT_TRUE(rec.Record());
    }
    EXPECT_EQ(plugintest::Ffmpeg("-i '" + file + "' -f null -"), "");
    auto a = mp4test::Probe(file, "a:0");
    EXPECT_EQ(a["codec_name"], c.codec);
    EXPECT_EQ(a["sample_rate"], std::to_string(c.rate));
    EXPECT_EQ(a["channels"], std::to_string(c.channels));
    // The slack leaves room for encoders that work in blocks: with 64 frames to a block, the
    // 132300 frames of three seconds end inside block 2068.
    EXPECT_NEAR(Number(a["duration"]), 3.0, 0.01);
    // Three seconds are recorded because ToneFrequency counts over two seconds after skipping the
    // first tenth.
    EXPECT_NEAR(plugintest::ToneFrequency(file), 440.0, 3.0);
  }
}

// MP3 is stored as it comes, one sample per frame, whatever audio code is chosen.
TEST(QuickTimeWriter, Mp3PassesThrough) {
  ScratchDir dir;
  const std::string source = dir.Path("mp3.mp4"), file = dir.Path("mp3.mov");
  std::string out;
  // The source has a picture only because Demux refuses a file that lacks either stream; just its
  // sound is recorded below.
  ASSERT_TRUE(mp4test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi "
                           "-i sine=frequency=440:sample_rate=44100 -t 3 -c:v mpeg2video -c:a libmp3lame -ac 2 '" +
                           source + "' 2>&1", &out)) << out;
  plugintest::Clip clip;
  ASSERT_TRUE(plugintest::Demux(source, 0, &clip));
  {
    // Asks for ima4 although the input is MP3, to show that the choice does not touch a compressed
    // stream.
    Recording rec({clip.audio}, file, 0, Code("ima4"));
    ASSERT_EQ(rec.connect, S_OK);
    ASSERT_TRUE(rec.Record());
  }
  EXPECT_EQ(plugintest::Ffmpeg("-i '" + file + "' -f null -"), "");
  auto a = mp4test::Probe(file, "a:0");
  EXPECT_EQ(a["codec_name"], "mp3");
  // Compares packets in with frames out, so a lost, merged or split MP3 frame is noticed.
  EXPECT_EQ(a["nb_read_frames"], std::to_string(clip.audio.packets.size()));
  EXPECT_NEAR(plugintest::ToneFrequency(file), 440.0, 3.0);
}

// Two sound pins and a picture pin make three tracks; a free pin is always offered.
TEST(QuickTimeWriter, EveryConnectedPinBecomesATrack) {
  ScratchDir dir;
  const std::string file = dir.Path("three.mov");
  {
    Recording rec({Video(MEDIASUBTYPE_RGB32, 32, 64, 48, 10, 25, 1), Tone(44100, 2, 16, 0.4), Tone(22050, 1, 16, 0.4)},
                  file, Code("rle "), Code("sowt"));
    ASSERT_EQ(rec.connect, S_OK);
    // With pins 0 to 2 connected there is exactly one more, pin 3, waiting for another stream.
    EXPECT_NE(filtertest::PinOf(rec.writer, 3), nullptr);
    EXPECT_EQ(filtertest::PinOf(rec.writer, 4), nullptr);
    ASSERT_TRUE(rec.Record());
  }
  std::string out;
  mp4test::Run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + file + "'", &out);
  // The tracks appear in the order of the pins.
  EXPECT_EQ(out, "video\naudio\naudio\n");
}

// A movie that cannot be made fails the start and leaves no file; an existing movie is only replaced
// when overwriting is allowed.
TEST(QuickTimeWriter, MovieCreationFailureFailsTheStart) {
  ScratchDir dir;
  const std::string missing = dir.Path("missing/folder.mov");
  {
    Recording rec({Video(MEDIASUBTYPE_RGB32, 32, 64, 48, 5, 25, 1)}, missing);
    ASSERT_EQ(rec.connect, S_OK);
    // The missing folder was accepted when the name was set; the failure comes with Pause, which
    // already creates the movie.
    EXPECT_TRUE(FAILED(rec.graph.Control()->Pause()));
  }
  EXPECT_FALSE(Exists(missing));

  const std::string kept = dir.Path("kept.mov");
  ASSERT_TRUE(mp4test::Run("printf old > '" + kept + "'"));
  {
    Recording rec({Video(MEDIASUBTYPE_RGB32, 32, 64, 48, 5, 25, 1)}, kept);
    ASSERT_EQ(rec.connect, S_OK);
    rec.SetOverwrite(false);
    EXPECT_TRUE(FAILED(rec.graph.Control()->Pause()));
  }
  // Compares the contents and not just the presence of the file, so a movie that was truncated
  // before the refusal would be caught.
  EXPECT_EQ(mp4test::ReadFile(kept), std::vector<uint8_t>({'o', 'l', 'd'}));
  {
    Recording rec({Video(MEDIASUBTYPE_RGB32, 32, 64, 48, 5, 25, 1)}, kept);
    ASSERT_EQ(rec.connect, S_OK);
    ASSERT_TRUE(rec.Record());
  }
  EXPECT_EQ(mp4test::Probe(kept, "v:0")["nb_read_frames"], "5");
}

// A disk that fills up during a recording: the writer aborts the graph, and no broken movie remains.
TEST(QuickTimeWriter, WriteFailureIsReported) {
  ScratchDir dir;
  const std::string file = dir.Path("limited.mov");
  Recording rec({Video(MEDIASUBTYPE_RGB32, 32, 320, 240, 50, 25, 1)}, file, Code("rle "));
  ASSERT_EQ(rec.connect, S_OK);
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Going over the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
  // the write fail with an error that the writer can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit is lowered, because an ordinary process could not raise the hard one
  // again.
  limited.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  ASSERT_EQ(rec.graph.Control()->Run(), S_OK);
  LONG_PTR error = 0;
  const bool aborted = rec.graph.WaitForEvent(EC_ERRORABORT, 30000, &error);
  // The result is not used; the wait gives the stream up to 30 seconds to end before Stop.
  rec.graph.WaitForEvent(EC_COMPLETE, 30000);
  rec.graph.Control()->Stop();
  // The limit holds for the whole process, so it is lifted before the checks and the tests that
  // follow write anything.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(FAILED(HRESULT(error)));
  // The recording still exists here, so the broken file must be gone by the end of Stop and not
  // only when the writer is released.
  EXPECT_FALSE(Exists(file));
}

// Without a file no worker runs: the stream still passes and ends instead of blocking on a full queue.
TEST(QuickTimeWriter, WithoutAFileTheStreamStillEnds) {
  Recording rec({Video(MEDIASUBTYPE_RGB32, 32, 64, 48, 40, 25, 1)}, "");
  ASSERT_EQ(rec.connect, S_OK);
  ASSERT_EQ(rec.graph.Control()->Run(), S_OK);
  EXPECT_TRUE(rec.graph.WaitForEvent(EC_COMPLETE, 10000));
}

TEST(QuickTimeWriter, FileNameAndPluginObject) {
  ScratchDir dir;
  Recording rec({Video(MEDIASUBTYPE_RGB32, 32, 64, 48, 5, 25, 1)}, dir.Path("first.mov"));
  // The slash makes 261 characters, more than MAX_PATH holds. The refused name must leave the
  // first one in place, which GetCurFile confirms below.
  EXPECT_EQ(rec.SetFile("/" + std::string(260, 'n')), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  IFileSinkFilter* sink = nullptr;
  rec.writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
  LPOLESTR name = nullptr;
  AM_MEDIA_TYPE mt;
  ASSERT_EQ(sink->GetCurFile(&name, &mt), S_OK);
  const std::string first = dir.Path("first.mov");
  EXPECT_EQ(std::wstring(name), std::wstring(first.begin(), first.end()));
  EXPECT_TRUE(IsEqualGUID(mt.majortype, MEDIATYPE_Stream));
  // GetCurFile hands over a copy of the name that the caller frees.
  CoTaskMemFree(name);
  sink->Release();

  // The plug-in object says what the writer makes.
  Plugins::IPluginObjectContainer* container = nullptr;
  ASSERT_EQ(rec.writer->QueryInterface(IID_IPluginObjectContainer, reinterpret_cast<void**>(&container)), S_OK);
  EXPECT_EQ(container->GetType(), 3);
  EXPECT_STREQ(container->GetName(), L"Brix QuickTime Writer");
  EXPECT_EQ(container->GetFourCC(), 0x204D5451u);
  EXPECT_STREQ(container->GetExtension(), L".mov");
  container->Release();
}

}  // namespace
