// The Windows Media output: the writer's profile rewritten from the options, and recordings read
// back with ffprobe and ffmpeg.
#include <Capturing/CCaptureToWMVGraph.h>
#include <MediaRuntime/CDirect3DProvider.h>
#include <Options/WMVOptions.h>
#include <WindowsMedia/ConfigAsfWriter.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "RecordingProbe.h"
#include "TestSupport.h"

using namespace captest;

namespace {

// What the writer's profile says about one stream.
struct StreamView {
  // The first 32 bits of the subtype GUID: a FOURCC for video, a format tag such as 0x161 for
  // audio.
  DWORD fourcc = 0;
  DWORD bitrate = 0;
  LONG width = 0, height = 0;
  // In units of 100 ns, so 25 frames a second give 400000.
  REFERENCE_TIME frameTime = 0;
  DWORD quality = 0;
  LONGLONG keyFrameSpacing = 0;
  // Filled for audio only; the picture fields above are filled for video only.
  DWORD rate = 0, channels = 0;
  // Codec properties by name, each read as a DWORD. Empty when nothing was written to the stream's
  // vault.
  std::map<std::wstring, DWORD> vault;
};

// Asks for the size first, then fills a buffer of that size. The format block that pbFormat points
// to lies in the same buffer, behind the structure, so the vector must stay alive while the type
// is read, and a copy of it would still point into the first one. The result is empty if the size
// can't be had.
std::vector<BYTE> MediaTypeOf(IWMStreamConfig* stream) {
  std::vector<BYTE> buffer;
  IWMMediaProps* props = nullptr;
  DWORD size = 0;
  if (SUCCEEDED(stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props))) &&
      SUCCEEDED(props->GetMediaType(nullptr, &size))) {
    buffer.resize(size);
    props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()), &size);
  }
  if (props) props->Release();
  return buffer;
}

// The video and audio streams of the profile of the graph's writer.
bool ReadProfile(CCaptureToWMVGraph& graph, StreamView* video, StreamView* audio) {
  // The graph must have been built, since the writer is looked up by its filter name and without
  // it the result is false.
  IBaseFilter* writer = nullptr;
  if (FAILED(graph.GetGraph()->FindFilterByName(L"WM ASF Writer", &writer))) return false;
  IConfigAsfWriter* config = nullptr;
  IWMProfile* profile = nullptr;
  writer->QueryInterface(IID_IConfigAsfWriter, reinterpret_cast<void**>(&config));
  // The interface got from the writer holds its own reference, so the filter's can go here.
  writer->Release();
  if (!config || FAILED(config->GetCurrentProfile(&profile))) return false;
  config->Release();
  DWORD count = 0;
  profile->GetStreamCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    IWMStreamConfig* stream = nullptr;
    profile->GetStream(i, &stream);
    const std::vector<BYTE> buffer = MediaTypeOf(stream);
    const auto* type = reinterpret_cast<const WM_MEDIA_TYPE*>(buffer.data());
    // Any stream that is not video counts as audio. A second stream of the same kind would
    // overwrite the first one's values.
    StreamView* view = IsEqualGUID(type->majortype, MEDIATYPE_Video) ? video : audio;
    view->fourcc = type->subtype.Data1;
    stream->GetBitrate(&view->bitrate);
    if (view == video) {
      const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
      view->width = info->bmiHeader.biWidth;
      view->height = info->bmiHeader.biHeight;
      view->frameTime = info->AvgTimePerFrame;
      IWMVideoMediaProps* props = nullptr;
      stream->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(&props));
      props->GetQuality(&view->quality);
      props->GetMaxKeyFrameSpacing(&view->keyFrameSpacing);
      props->Release();
    } else {
      const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
      view->rate = wave->nSamplesPerSec;
      view->channels = wave->nChannels;
    }
    IWMPropertyVault* vault = nullptr;
    stream->QueryInterface(IID_IWMPropertyVault, reinterpret_cast<void**>(&vault));
    DWORD properties = 0;
    vault->GetPropertyCount(&properties);
    for (DWORD p = 0; p < properties; ++p) {
      WCHAR name[64];
      // The length and the size are both input and output of the call, so they are set anew for
      // every property.
      DWORD nameLength = 64, value = 0, size = sizeof value;
      WMT_ATTR_DATATYPE kind;
      if (SUCCEEDED(vault->GetPropertyByIndex(p, name, &nameLength, &kind, reinterpret_cast<BYTE*>(&value), &size)))
        view->vault[name] = value;
    }
    vault->Release();
    stream->Release();
  }
  profile->Release();
  return true;
}

// The file's maximum bit rate, from the ASF file properties header object.
DWORD AsfMaximumBitrate(const std::vector<unsigned char>& file) {
  static const unsigned char kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                    0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  // The rate is the last DWORD of a 104-byte object, at offset 100, so the whole object must fit
  // before a match is tried. Only the first 64 KB are searched, as the header stands at the front
  // of the file. A file without the object gives 0.
  for (size_t i = 0; i + 104 <= file.size() && i < 65536; ++i)
    if (std::memcmp(&file[i], kFileProperties, 16) == 0) {
      DWORD value = 0;
      std::memcpy(&value, &file[i + 100], sizeof value);
      return value;
    }
  return 0;
}

// The indexes of the video frames stored as key frames, and the bytes of all video frames.
std::vector<int> KeyFrames(const std::string& path, long* bytes) {
  std::istringstream lines(RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=size,flags -of csv=p=0 '" +
                                      path + "'"));
  std::vector<int> keys;
  std::string line;
  *bytes = 0;
  // ffprobe prints one line per packet, such as "5120,K__". stol stops at the comma and yields the
  // size, and the line's position, from 0, serves as the frame index.
  for (int index = 0; std::getline(lines, line); ++index) {
    *bytes += std::stol(line);
    if (line.find(",K") != std::string::npos) keys.push_back(index);
  }
  return keys;
}

// Each test gets its own fixture, and with it an empty scratch folder and a new Direct3D provider,
// so no recording is seen by another test.
class WMVRecordingTest : public ::testing::Test {
 protected:
  // Runs one whole recording: settings, start, feeding, stop. A failed ASSERT_EQ leaves only this
  // function, so callers must check HasFatalFailure before they use the file.
  void Record(CBaseFileWritterGraph& graph, const std::string& path, const Painter& paint = NumberedFrame) {
    graph.SetFileName(Wide(path).c_str());
    graph.SetSize(kRecordWidth, kRecordHeight);
    graph.SetFrameRate(25);
    graph.SetExternalSync(2);
    // Four bytes for each sample, which is 16-bit stereo.
    CSoundAllocator sound(kRecordSamplesPerFrame * 4);
    sound.Commit(8);
    ASSERT_EQ(graph.Start(), S_OK);
    FeedRecording(graph, m_provider.get(), sound, paint);
    EXPECT_EQ(graph.Stop(), S_OK);
    sound.Decommit();
  }
  ScratchDir m_dir;
  std::unique_ptr<CDirect3DProvider> m_provider{new CDirect3DProvider(nullptr)};
};

}  // namespace

TEST_F(WMVRecordingTest, WindowsMediaFileHoldsTheFramesAndTheTone) {
  const std::string path = m_dir.Path("take.wmv");
  {
    // The inner block destroys the graph before the file is probed, so the graph no longer has it
    // open.
    CCaptureToWMVGraph graph(m_provider.get());
    Record(graph, path);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(ProbeStream(path, "v", "codec_name"), "wmv2");
  EXPECT_EQ(ProbeStream(path, "v", "width,height"), "320,240");
  EXPECT_EQ(ProbeStream(path, "v", "avg_frame_rate"), "25/1");
  // The first frame after the build is never queued.
  EXPECT_EQ(ProbeStream(path, "v", "nb_read_frames"), std::to_string(kRecordFrames - 1));
  EXPECT_EQ(ProbeStream(path, "a", "codec_name,sample_rate,channels"), "wmav2,44100,2");
  EXPECT_EQ(RecordedDecodeWarnings(path), "");
  // The recording may begin with picture 0 or 1. Frame 24 is then checked relative to that one, so
  // a picture lost or repeated in between shows as a wrong number.
  const int first = RecordedFrameShownBy(path, 0);
  EXPECT_TRUE(first == 0 || first == 1) << first;
  EXPECT_EQ(RecordedFrameShownBy(path, 24), first + 24);
  double seconds = 0;
  EXPECT_GT(RecordedToneRatio(path, &seconds), 1000.0);
  EXPECT_NEAR(seconds, 2.0, 0.1);
}

TEST_F(WMVRecordingTest, ProfileIsRewrittenFromTheOptions) {
  // One row of the table: the picture size, the change to the options and the values expected in
  // the profile. No frames are recorded; building the graph is enough.
  struct Case {
    const char* name;
    int width, height;
    std::function<void(CWMVOptions&)> set;  // null: no options object
    std::function<void(const StreamView& video, const StreamView& audio)> check;
  };
  // The bit rate cases fix two lower limits. Without a choice, 160 by 120 at four bits a pixel
  // would be 76,800 and is raised to 1,000,000. A chosen 200,000 for 1920 by 1080 is raised to one
  // bit a pixel, 2,073,600, while 600,000 for 320 by 240 is above 76,800 and stays. Quality is
  // held within 1 to 100, except that -1 gives 100. A spacing of 10 frames becomes 10 times
  // 400000, or 4,000,000.
  const Case cases[] = {
      {"no bit rate chosen", 640, 480, nullptr,
       [](const StreamView& v, const StreamView& a) {
         // Four bits for each pixel: 1,228,800 for this size.
         EXPECT_EQ(v.bitrate, 4u * 640 * 480);
         EXPECT_EQ(v.width, 640);
         EXPECT_EQ(v.height, 480);
         EXPECT_EQ(v.frameTime, 400000);
         EXPECT_EQ(v.quality, 100u);
         EXPECT_GE(v.keyFrameSpacing, 100000000);  // at least 10 s
         // Without options the codec's properties are left untouched, unlike the constant bit rate
         // case, which writes an explicit FALSE.
         EXPECT_TRUE(v.vault.empty());
         // The sound's own format at the highest bit rate.
         EXPECT_EQ(a.fourcc, 0x161u);
         EXPECT_EQ(a.rate, 44100u);
         EXPECT_EQ(a.channels, 2u);
         EXPECT_EQ(a.bitrate, 192000u);
       }},
      {"small picture", 160, 120, nullptr,
       [](const StreamView& v, const StreamView&) { EXPECT_EQ(v.bitrate, 1000000u); }},
      {"bit rate below the picture size", 1920, 1080, [](CWMVOptions& o) { o.VideoBitrate = 200000; },
       [](const StreamView& v, const StreamView&) { EXPECT_EQ(v.bitrate, 1920u * 1080); }},
      {"bit rate chosen", 320, 240, [](CWMVOptions& o) { o.VideoBitrate = 600000; },
       [](const StreamView& v, const StreamView&) { EXPECT_EQ(v.bitrate, 600000u); }},
      {"quality -1", 320, 240, [](CWMVOptions& o) { o.Quality = -1; },
       [](const StreamView& v, const StreamView&) { EXPECT_EQ(v.quality, 100u); }},
      {"quality 0", 320, 240, [](CWMVOptions& o) { o.Quality = 0; },
       [](const StreamView& v, const StreamView&) { EXPECT_EQ(v.quality, 1u); }},
      {"quality 250", 320, 240, [](CWMVOptions& o) { o.Quality = 250; },
       [](const StreamView& v, const StreamView&) { EXPECT_EQ(v.quality, 100u); }},
      {"key frames every 10 frames", 320, 240, [](CWMVOptions& o) { o.KeyFrameSpacing = 10; },
       [](const StreamView& v, const StreamView&) { EXPECT_EQ(v.keyFrameSpacing, 4000000); }},
      {"variable bit rate", 320, 240,
       [](CWMVOptions& o) {
         o.VbrMode = 1;
         o.Quality = 60;
       },
       [](const StreamView& v, const StreamView&) {
         // The whole map is compared, so an unexpected extra property fails as well. The chosen
         // quality appears here as _VBRQUALITY.
         const std::map<std::wstring, DWORD> expected = {
             {L"_VBRENABLED", TRUE}, {L"_RMAX", 0}, {L"_BMAX", 0}, {L"_VBRQUALITY", 60}};
         EXPECT_EQ(v.vault, expected);
       }},
      {"constant bit rate", 320, 240, [](CWMVOptions& o) { o.VbrMode = 0; },
       [](const StreamView& v, const StreamView&) {
         EXPECT_EQ(v.vault, (std::map<std::wstring, DWORD>{{L"_VBRENABLED", FALSE}}));
       }},
      {"complexity above the codec's", 320, 240, [](CWMVOptions& o) { o.Complexity = 9; },
       [](const StreamView& v, const StreamView&) {
         // The requested 9 is lowered to 3, the highest the codec offers.
         EXPECT_EQ(v.vault, (std::map<std::wstring, DWORD>{{L"_COMPLEXITYEX", 3}}));
       }},
      {"other video codec", 320, 240, [](CWMVOptions& o) { o.VideoCodec = 0x31564D57; },
       [](const StreamView& v, const StreamView&) { EXPECT_EQ(v.fourcc, 0x31564D57u); }},
      {"codec not installed", 320, 240, [](CWMVOptions& o) { o.VideoCodec = 0x34363248; },
       [](const StreamView& v, const StreamView&) { EXPECT_EQ(v.fourcc, 0x32564D57u); }},
      {"audio bit rate chosen", 320, 240, [](CWMVOptions& o) { o.AudioBitrate = 64000; },
       [](const StreamView&, const StreamView& a) {
         // Choosing only a bit rate still keeps the sample rate of the sound, 44100.
         EXPECT_EQ(a.bitrate, 64000u);
         EXPECT_EQ(a.rate, 44100u);
       }},
      {"audio format chosen", 320, 240, [](CWMVOptions& o) { o.AudioFormat = 0; },
       [](const StreamView&, const StreamView& a) { EXPECT_EQ(a.rate, 48000u); }},
      {"audio format past the codec's", 320, 240, [](CWMVOptions& o) { o.AudioFormat = 1000; },
       [](const StreamView&, const StreamView& a) {
         // An index past the list is ignored, and the choice is the same as with no options at
         // all.
         EXPECT_EQ(a.rate, 44100u);
         EXPECT_EQ(a.bitrate, 192000u);
       }},
      {"other audio codec", 320, 240, [](CWMVOptions& o) { o.AudioCodec = 0x160; },
       [](const StreamView&, const StreamView& a) {
         EXPECT_EQ(a.fourcc, 0x160u);
         EXPECT_EQ(a.rate, 44100u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the graph, which receives its address, so it is destroyed after the graph.
    CWMVOptions options;
    if (c.set) c.set(options);
    CCaptureToWMVGraph graph(m_provider.get());
    // A null set skips SetOptions altogether, so that row tests a graph without options and not
    // one with default options.
    if (c.set) graph.SetOptions(&options);
    graph.SetFileName(Wide(m_dir.Path("profile.wmv")).c_str());
    graph.SetSize(c.width, c.height);
    graph.SetFrameRate(25);
    // A failure here ends the test and the remaining rows; the EXPECT checks inside a row let the
    // others run.
    ASSERT_EQ(graph.BuildGraph(), S_OK);
    StreamView video, audio;
    ASSERT_TRUE(ReadProfile(graph, &video, &audio));
    c.check(video, audio);
  }
}

TEST_F(WMVRecordingTest, EditedProfileShowsInTheWrittenFile) {
  // Bit rates and key-frame spacing go into the file's headers and its frames.
  CWMVOptions options;
  options.VideoBitrate = 600000;
  options.AudioBitrate = 128000;
  options.KeyFrameSpacing = 10;
  const std::string path = m_dir.Path("edited.wmv");
  {
    CCaptureToWMVGraph graph(m_provider.get());
    graph.SetOptions(&options);
    Record(graph, path);
    if (HasFatalFailure()) return;
  }
  // The file's maximum is the sum of both streams, 728,000.
  EXPECT_EQ(AsfMaximumBitrate(ReadFile(path)), 600000u + 128000u);
  EXPECT_EQ(ProbeStream(path, "a", "bit_rate"), "128000");
  long bytes = 0;
  // The exact list is compared, so a key frame added between the regular ones fails too, as does a
  // missing one.
  EXPECT_EQ(KeyFrames(path, &bytes), (std::vector<int>{0, 10, 20, 30, 40}));
  EXPECT_EQ(RecordedDecodeWarnings(path), "");

  // Quality-based variable bit rate: a busy picture takes far more bytes at high quality.
  auto busy = [](int frame, int x, int y) -> DWORD {
    // Noise that hardly compresses. The unsigned product wraps, bits 8 to 31 become the colour and
    // alpha is forced to opaque. It depends only on frame, x and y, so both takes receive
    // identical pictures and differ only in quality.
    const unsigned v = (x * 7919u + y * 104729u + frame * 31u) * 2654435761u;
    return 0xFF000000u | (v >> 8 & 0xFFFFFFu);
  };
  long sizes[2] = {};
  // High quality first: sizes[0] must be the larger in the comparison after the loop.
  const int qualities[2] = {95, 10};
  for (int i = 0; i < 2; ++i) {
    CWMVOptions vbr;
    vbr.VbrMode = 1;
    vbr.Quality = qualities[i];
    const std::string take = m_dir.Path("vbr" + std::to_string(i) + ".wmv");
    {
      CCaptureToWMVGraph graph(m_provider.get());
      graph.SetOptions(&vbr);
      Record(graph, take, busy);
      if (HasFatalFailure()) return;
    }
    // Only the byte total is wanted here; the key frame list is dropped.
    KeyFrames(take, &sizes[i]);
    EXPECT_EQ(RecordedDecodeWarnings(take), "");
  }
  EXPECT_GT(sizes[0], 3 * sizes[1]) << sizes[0] << " against " << sizes[1];
}

TEST_F(WMVRecordingTest, WithoutTheRuntimeTheWriterKeepsItsCodecSettings) {
  // The runtime is not found by name; the writer itself is registered and still used.
  const char* bin = std::getenv("MC_BIN_DIR");
  // Copied because unsetenv may invalidate the pointer that getenv returned.
  const std::string saved = bin ? bin : "";
  unsetenv("MC_BIN_DIR");
  CWMVOptions options;
  options.VbrMode = 1;
  options.Complexity = 2;
  options.AudioBitrate = 64000;
  CCaptureToWMVGraph graph(m_provider.get());
  // The variable is missing only while the graph is constructed. It is put back before any
  // assertion can leave the test, so later tests still find it.
  if (bin) setenv("MC_BIN_DIR", saved.c_str(), 1);
  graph.SetOptions(&options);
  graph.SetFileName(Wide(m_dir.Path("plain.wmv")).c_str());
  graph.SetSize(640, 480);
  graph.SetFrameRate(25);
  // No codec can be looked up, so the options that need one have no effect below.
  EXPECT_EQ(graph.FindCodecIndex(0x32564D57, MEDIATYPE_Video), -1);
  ASSERT_EQ(graph.BuildGraph(), S_OK);
  StreamView video, audio;
  ASSERT_TRUE(ReadProfile(graph, &video, &audio));
  // The video rate is still computed from the picture size, as that needs no codec list.
  EXPECT_EQ(video.bitrate, 4u * 640 * 480);
  EXPECT_TRUE(video.vault.empty());
  // The 64000 asked for is not applied.
  EXPECT_EQ(audio.bitrate, 128000u);  // the writer's own format
}

TEST_F(WMVRecordingTest, AGraphThatCannotBeBuiltLeavesThePreviousFile) {
  const std::string path = m_dir.Path("previous.wmv");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // graph starts.
  std::ofstream(path) << "previous take";
  {
    CCaptureToWMVGraph graph(m_provider.get());
    graph.SetFileName(Wide(path).c_str());
    // An odd width: the profile keeps its own and the writer takes no such pictures.
    graph.SetSize(321, 240);
    const HRESULT hr = graph.Start();
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  }
  // Read after the graph is gone, so a deletion or truncation in its destructor would be noticed
  // too.
  const std::vector<unsigned char> bytes = ReadFile(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "previous take");
}
