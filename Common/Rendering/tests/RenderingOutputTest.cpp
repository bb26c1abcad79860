// Recording through the renderer: the graph of each output type, starting and stopping a recording of the
// rendered set with mixed sound into a real file, and the output and sources of the project file.
#include "RenderingTestSupport.h"

#include <Capturing/CCaptureToAVCHDGraph.h>
#include <Capturing/CCaptureToAVIGraph.h>
#include <Capturing/CCaptureToFlvGraph.h>
#include <Capturing/CCaptureToImages.h>
#include <Capturing/CCaptureToM2TSGraph.h>
#include <Capturing/CCaptureToMOVGraph.h>
#include <Capturing/CCaptureToMkvGraph.h>
#include <Capturing/CCaptureToMp4Graph.h>
#include <Capturing/CCaptureToMpeg2Graph.h>
#include <Capturing/CCaptureToVC1HDGraph.h>
#include <Capturing/CCaptureToWMVGraph.h>
#include <MediaRuntime/CUnitAllocator.h>
#include <Options/OptionsProvider.h>
#include <Rendering/ChromaKeyVideoStream.h>
#include <Rendering/RenderingThread.h>
#include <Rendering/VideoTextureStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <mutex>
#include <sstream>
#include <typeinfo>

#include "RecordingProbe.h"
#include "TestSupport.h"

using namespace RenderingTest;
using captest::Wide;

namespace {

const LONGLONG kSecond = 10000000;
const int kRate = 44100;

// A renderer whose sources' sound comes from the test: every stream plays a 1 kHz tone, produced as
// fast as real time goes, or, when hold is set, has sound pending that never comes.
class SoundRendering : public RecordingRendering {
 public:
  std::vector<std::wstring> warnings;
  std::atomic<bool> tone{false};
  std::atomic<bool> hold{false};
  std::atomic<int> soundRequests{0};
  // Set once the mixer asked three times.
  HANDLE asked = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  SoundRendering() : m_units(kRate / 5 * 4) { m_units.Commit(8); }
  ~SoundRendering() override {
    StopStreams();
    CloseHandle(asked);
  }

 protected:
  void ShowWarning(LPCWSTR text) override { warnings.push_back(text); }
  bool IsStreamAudioPending(CVideoTextureStream*) override { return tone || hold; }
  bool GetStreamAudioUnit(CVideoTextureStream*, CMemoryBuffer** unit) override {
    if (++soundRequests >= 3) SetEvent(asked);
    if (hold || !tone) return false;
    const auto now = std::chrono::steady_clock::now();
    if (m_samples == 0) m_start = now;
    const long due = long(std::chrono::duration<double>(now - m_start).count() * kRate) + kRate / 10;
    if (due <= m_samples) return false;
    const long count = std::min<long>(due - m_samples, kRate / 5);
    CMemoryBuffer* buffer = nullptr;
    if (!m_units.GetFreeUnit(&buffer, FALSE) || !buffer) return false;
    std::vector<short> pcm(count * 2);
    for (long s = 0; s < count; ++s, ++m_samples)
      pcm[2 * s] = pcm[2 * s + 1] = short(8000 * std::sin(2 * M_PI * 1000.0 * m_samples / kRate));
    buffer->Reset();
    buffer->Append(ULONG(pcm.size() * sizeof(short)), reinterpret_cast<BYTE*>(pcm.data()));
    *unit = buffer;
    return true;
  }

 private:
  CAllocatorTemplate<CMemoryBuffer, ULONG> m_units;
  long m_samples = 0;
  std::chrono::steady_clock::time_point m_start;
};

bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

class RecordingFixture : public RenderingFixture {
 protected:
  // The marker set at 320x240, recording MP4 at 25 fps, with one stream for the sound.
  void Prepare(SoundRendering& rendering, const char* streamName) {
    ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str()));
    rendering.SetSize(320, 240);
    rendering.SetFrameRate(25);
    rendering.SetOutputType(4);
    ASSERT_TRUE(rendering.AddStream(new CVideoTextureStream(nullptr, streamName, "none")));
  }
};

std::string Probe(const std::string& path, const char* stream, const char* entry) {
  std::string value = captest::RunCommand(std::string("ffprobe -v error -select_streams ") + stream +
                                          ":0 -show_entries stream=" + entry + " -of csv=p=0 '" + path + "'");
  while (!value.empty() && (value.back() == '\n' || value.back() == ',')) value.pop_back();
  return value;
}

// The 1 kHz tone's power against that of an unrelated frequency in the file's sound.
double ToneRatio(const std::string& path, double* seconds) { return captest::RecordedToneRatio(path, seconds); }

// A 320x240 H.264 file with AAC sound that carries the 1 kHz tone for more than a second.
void ExpectMp4WithTone(const std::string& path) {
  EXPECT_EQ(Probe(path, "v", "codec_name,width,height"), "h264,320,240");
  EXPECT_EQ(Probe(path, "a", "codec_name"), "aac");
  double seconds = 0;
  EXPECT_GT(ToneRatio(path, &seconds), 100.0) << "the tone is in the file";
  EXPECT_GT(seconds, 1.0);
}

// One decoded 320x240 picture of the file as BGRA rows; options choose it.
std::vector<BYTE> DecodedPicture(const std::string& path, const std::string& inputOptions,
                                 const std::string& outputOptions) {
  const std::string picture = captest::RunCommand("ffmpeg -v error -nostdin " + inputOptions + " -i '" + path + "' " +
                                                  outputOptions + " -frames:v 1 -f rawvideo -pix_fmt bgra -");
  return std::vector<BYTE>(picture.begin(), picture.end());
}

// A screen of material "Screen" filling the camera's view.
void WriteScreenSet(const TempDir& dir) {
  dir.Write("screen.material", "material Screen\n{\n  technique\n  {\n    pass\n    {\n      lighting off\n    }\n  }\n}\n");
  dir.Write("screen.scene", R"(<scene><nodes>
    <node name="CamNode"><position x="0" y="0" z="10"/><camera name="Cam"><clipping near="1" far="100"/></camera></node>
    <node name="ScreenNode"><plane name="ScreenPlane" material="Screen" width="40" height="40" movablePlane="false">
      <normal x="0" y="0" z="1"/><upVector x="0" y="1" z="0"/></plane></node>
  </nodes></scene>)");
}

}  // namespace

TEST(RecordingControl, EachOutputTypeGetsItsGraphSetUpFromTheRenderer) {
  COptionsProvider options;
  RecordingRendering rendering(0);
  struct Row {
    int type;
    const std::type_info* graph;
  };
  const Row rows[] = {{0, &typeid(CCaptureToAVIGraph)},   {1, &typeid(CCaptureToImages)},
                      {2, &typeid(CCaptureToMOVGraph)},   {3, &typeid(CCaptureToWMVGraph)},
                      {4, &typeid(CCaptureToMp4Graph)},   {5, &typeid(CCaptureToMpeg2Graph)},
                      {6, &typeid(CCaptureToFlvGraph)},   {7, &typeid(CCaptureToMkvGraph)},
                      {8, &typeid(CCaptureToM2TSGraph)},  {9, &typeid(CCaptureToAVCHDGraph)},
                      {10, &typeid(CCaptureToVC1HDGraph)}, {42, &typeid(CCaptureToAVIGraph)}};
  rendering.SetSize(320, 240);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    rendering.SetOutputType(row.type);
    std::unique_ptr<CBaseFileWritterGraph> graph(rendering.CreateOutputGraph());
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(typeid(*graph), *row.graph);
    EXPECT_EQ(graph->GetWidth(), 320);
    EXPECT_EQ(graph->GetHeight(), 240);
  }

  // The options of the type come from the renderer's provider; a fixed rate sets the frame duration.
  CRendering withOptions(nullptr, &options, 0, nullptr);
  withOptions.SetOutputType(4);
  withOptions.SetFrameRate(25);
  std::unique_ptr<CBaseFileWritterGraph> mp4(withOptions.CreateOutputGraph());
  EXPECT_EQ(mp4->GetOptions(), options.FindOptions(4));
  EXPECT_EQ(mp4->GetAvgFrameTime(), kSecond / 25);
}

TEST(RecordingControl, FileTypeAndRateChangeTheGraph) {
  RecordingRendering rendering(0);
  EXPECT_EQ(rendering.GetOutputFile(), nullptr);
  rendering.SetOutputType(4);
  EXPECT_TRUE(rendering.SetOutputFile(L"/tmp/out.mp4"));
  ASSERT_NE(rendering.GetOutputFile(), nullptr);
  EXPECT_STREQ(rendering.GetOutputFile(), L"/tmp/out.mp4");
  EXPECT_EQ(typeid(*rendering.GetOutputGraph()), typeid(CCaptureToMp4Graph));

  // While idle a new type makes a graph of that type for the same file.
  rendering.SetOutputType(7);
  EXPECT_EQ(typeid(*rendering.GetOutputGraph()), typeid(CCaptureToMkvGraph));
  EXPECT_STREQ(rendering.GetOutputFile(), L"/tmp/out.mp4");

  // A fixed rate reaches the graph; "Auto" leaves its duration for the start to set.
  rendering.SetFrameRate(50);
  EXPECT_EQ(rendering.GetOutputGraph()->GetAvgFrameTime(), kSecond / 50);
  rendering.SetFrameRate(0);
  EXPECT_EQ(rendering.GetOutputGraph()->GetAvgFrameTime(), kSecond / 50);

  // While running only the stored type changes, until the next file.
  ASSERT_TRUE(rendering.Start(0));
  rendering.SetOutputType(4);
  EXPECT_EQ(typeid(*rendering.GetOutputGraph()), typeid(CCaptureToMkvGraph));
  rendering.SetOutputFile(L"/tmp/next.mp4");
  EXPECT_EQ(typeid(*rendering.GetOutputGraph()), typeid(CCaptureToMp4Graph));
  rendering.Stop();

  EXPECT_TRUE(rendering.SetOutputFile(nullptr));
  EXPECT_EQ(rendering.GetOutputGraph(), nullptr);
}

TEST_F(RecordingFixture, AFailedStartLeavesTheRendererIdleWithTheStopEventSignalled) {
  struct Case {
    const char* name;
    int type;
    const char* file;
    const char* reasonFolder;  // the folder the reason line names, if any
  } cases[] = {
      // The output's folder does not exist: the writer cannot open its file, and the box says why.
      {"MP4 into a missing folder", 4, "absent/out.mp4", "absent"},
      // The VC-1 encoder codes no pictures here: its chain does not connect, for no reason of the file.
      {"VC-1 HD", 10, "out.m2ts", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundRendering rendering;
    ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str()));
    rendering.SetOutputType(c.type);
    rendering.SetOutputFile(Wide(dir.File(c.file)).c_str());
    rendering.hold = true;
    EXPECT_FALSE(rendering.Start(1));
    ASSERT_EQ(rendering.warnings.size(), 1u);
    EXPECT_EQ(rendering.warnings[0].rfind(L"Unable to start output with specified settings!\n", 0), 0u);
    const std::wstring reason =
        c.reasonFolder ? L"\nThe folder does not exist: " + Wide(dir.File(c.reasonFolder)) : std::wstring();
    EXPECT_EQ(rendering.warnings[0],
              L"Unable to start output with specified settings!\nReview your output settings configuration or "
              L"choose another output type." + reason);
    EXPECT_FALSE(rendering.IsRunning());
    EXPECT_FALSE(rendering.IsOutputRunning());
    EXPECT_TRUE(Signalled(rendering.GetStopEvent())) << "idle keeps the stop event set";

    // The renderer can still preview and stop.
    EXPECT_TRUE(rendering.Start(0));
    EXPECT_TRUE(rendering.Stop());
    EXPECT_TRUE(Signalled(rendering.GetStopEvent()));
  }
}

TEST_F(RecordingFixture, StoppingEndsAMixerThatWaitsForSound) {
  SoundRendering rendering;
  Prepare(rendering, "silent");
  rendering.SetOutputFile(Wide(dir.File("wait.mp4")).c_str());
  // The stream's sound is always pending and never comes: the mixer waits in short steps.
  rendering.hold = true;
  ASSERT_TRUE(rendering.Start(1));
  EXPECT_TRUE(rendering.IsOutputRunning());
  EXPECT_FALSE(Signalled(rendering.GetStopEvent()));
  ASSERT_EQ(WaitForSingleObject(rendering.asked, 20000), WAIT_OBJECT_0) << "the mixer asks again and again";

  EXPECT_TRUE(rendering.Stop());
  EXPECT_FALSE(rendering.IsOutputRunning());
  const int requests = rendering.soundRequests;
  // The mixing thread is gone: no cycle can ask again.
  EXPECT_TRUE(WaitForFrames(rendering, 3));
  EXPECT_EQ(rendering.soundRequests, requests);
  EXPECT_TRUE(Signalled(rendering.GetStopEvent()));
}

TEST_F(RecordingFixture, ThreeSecondsOfTheSetWithSoundIntoMp4) {
  SoundRendering rendering;
  Prepare(rendering, "tone");
  rendering.tone = true;

  // A file chosen during a preview waits for the recording.
  const std::string path = dir.File("set.mp4");
  ASSERT_TRUE(rendering.Start(0));
  rendering.SetOutputFile(Wide(path).c_str());
  EXPECT_FALSE(rendering.IsOutputRunning()) << "a preview records nothing";
  EXPECT_TRUE(WaitForFrames(rendering, 3));
  ASSERT_TRUE(rendering.Stop());

  ASSERT_TRUE(rendering.Start(1));
  EXPECT_TRUE(rendering.IsOutputRunning());
  // Frames at the renderer's pace for three seconds, while the user-interface thread asks for the size.
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
    ASSERT_TRUE(WaitForFrames(rendering, 1));
    EXPECT_STREQ(rendering.GetOutputFile(), Wide(path).c_str());
  }
  // A new file during the recording ends the first one and records on into the second at once.
  const std::string second = dir.File("second.mp4");
  rendering.SetOutputFile(Wide(second).c_str());
  EXPECT_TRUE(rendering.IsOutputRunning());
  ASSERT_TRUE(WaitForFrames(rendering, 15));
  ASSERT_TRUE(rendering.Stop());
  EXPECT_GT(rendering.GetFramesRendered(), 0u);
  EXPECT_EQ(Probe(second, "v", "codec_name,width,height"), "h264,320,240");

  ExpectMp4WithTone(path);

  // A decoded picture shows the marker upright: red in the upper-left quarter, dark below and right.
  const std::vector<BYTE> pixels = DecodedPicture(path, "", "-vf 'select=eq(n\\,10)'");
  ASSERT_EQ(pixels.size(), size_t(320 * 240 * 4));
  long redLeftTop = 0, redElsewhere = 0;
  for (LONG y = 0; y < 240; ++y)
    for (LONG x = 0; x < 320; ++x) {
      const Pixel p = PixelAt(pixels, 320, x, y);
      if (p.r > 160 && p.g < 80 && p.b < 80) ++(x < 160 && y < 120 ? redLeftTop : redElsewhere);
    }
  EXPECT_GT(redLeftTop, 100);
  EXPECT_LT(redElsewhere, redLeftTop / 20);
}

TEST_F(RecordingFixture, KeyedClipWithItsToneRecordedIntoMp4) {
  // A red figure on pure green with a 1 kHz tone, keyed onto a screen on the right of a blue backdrop.
  const std::string clip = dir.File("talent.avi");
  ASSERT_TRUE(captest::Ffmpeg("-f lavfi -i color=c=0x00FF00:s=128x72:r=25:d=6 "
                              "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=6 -ac 2 "
                              "-vf drawbox=x=48:y=16:w=32:h=32:color=0xFF0000:t=fill -c:v mpeg4 -q:v 2 -c:a mp2",
                              clip));
  dir.Write("studio.material", R"(material Backdrop
{
  technique
  {
    pass
    {
      ambient 0 0 0
      diffuse 0 0 0
      emissive 0 0 1
    }
  }
}
material Talent
{
  technique
  {
    pass
    {
      lighting off
    }
  }
}
)");
  dir.Write("studio.scene", R"(<scene><nodes>
    <node name="CamNode"><position x="0" y="0" z="10"/><camera name="Cam"><clipping near="1" far="100"/></camera></node>
    <node name="BackdropNode"><position x="0" y="0" z="-1"/><plane name="BackdropPlane" material="Backdrop" width="40"
      height="40" movablePlane="false"><normal x="0" y="0" z="1"/><upVector x="0" y="1" z="0"/></plane></node>
    <node name="Talent"><position x="5" y="0" z="0"/><plane name="TalentPlane" material="Talent" width="9.6"
      height="5.4" movablePlane="false"><normal x="0" y="0" z="1"/><upVector x="0" y="1" z="0"/></plane></node>
  </nodes></scene>)");
  RecordingRendering rendering;
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("studio.scene").c_str()));
  rendering.SetSize(320, 240);
  rendering.SetFrameRate(25);
  rendering.SetOutputType(4);
  auto* stream = new CChromaKeyVideoStream(&rendering, "Keyed", "Talent");
  stream->SetMediaPath(Wide(clip).c_str());
  ASSERT_TRUE(rendering.SetMainStream(stream));
  EXPECT_TRUE(stream->IsAttached()) << "a source added to a loaded set is shown at once";
  const std::string path = dir.File("keyed.mp4");
  rendering.SetOutputFile(Wide(path).c_str());

  ASSERT_TRUE(rendering.Start(1));
  ASSERT_TRUE(rendering.IsOutputRunning());
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) ASSERT_TRUE(WaitForFrames(rendering, 1));
  ASSERT_TRUE(rendering.Stop());

  // The clip's tone came through the stream's sound and the mixer.
  ExpectMp4WithTone(path);

  // A late picture: the figure on the screen right of the middle, the green keyed away to the backdrop.
  const std::vector<BYTE> pixels = DecodedPicture(path, "-sseof -0.5", "");
  ASSERT_EQ(pixels.size(), size_t(320 * 240 * 4));
  long red = 0, redLeft = 0, green = 0, blue = 0;
  LONG redLeftmost = 320, redRightmost = -1;
  for (LONG y = 0; y < 240; ++y)
    for (LONG x = 0; x < 320; ++x) {
      const Pixel p = PixelAt(pixels, 320, x, y);
      if (p.r > 160 && p.g < 80 && p.b < 80) {
        ++red;
        if (x < 160) ++redLeft;
        redLeftmost = std::min(redLeftmost, x);
        redRightmost = std::max(redRightmost, x);
      }
      if (p.g > 160 && p.r < 100 && p.b < 100) ++green;
      if (p.b > 160 && p.r < 80 && p.g < 80) ++blue;
    }
  EXPECT_GT(red, 150) << "the figure is in the picture";
  EXPECT_EQ(redLeft, 0) << "the figure stays on the screen, right of the middle";
  // 12 pixels a unit at the screen's depth: the screen spans columns 162 to 278, the figure is its middle
  // quarter, 206 to 234.
  EXPECT_NEAR(redLeftmost, 206, 4);
  EXPECT_NEAR(redRightmost, 234, 4);
  EXPECT_LT(green, 40) << "the green is keyed";
  EXPECT_GT(blue, 320 * 240 / 2) << "the backdrop shows around and through the screen";
  const Pixel besideFigure = PixelAt(pixels, 320, 175, 140);
  EXPECT_TRUE(besideFigure.b > 160 && besideFigure.g < 80) << "keyed screen shows the backdrop";
}

TEST_F(RecordingFixture, ProjectKeepsTheOutputAndItsRate) {
  const std::string clip = dir.File("clip.mp4");
  ASSERT_TRUE(captest::Ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -pix_fmt yuv420p", clip));
  std::string first;
  {
    RecordingRendering rendering;
    ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str()));
    rendering.SetSize(320, 240);
    rendering.SetOutputType(4);
    rendering.SetFrameRate(50);
    rendering.SetOutputFile(Wide(dir.File("out.mp4")).c_str());
    for (const char* name : {"first", "second"}) {
      auto* stream = new CVideoTextureStream(nullptr, name, "MarkerRed");
      stream->SetMediaPath(Wide(clip).c_str());
      // The first source is never trimmed: its unset times must read back and be written the same.
      if (std::string(name) == "second") stream->SetTrim(kSecond / 10, kSecond / 2);
      ASSERT_TRUE(std::string(name) == "second" ? rendering.SetMainStream(stream) : rendering.AddStream(stream));
    }
    ASSERT_EQ(rendering.SaveProject(dir.WideFile("out.set").c_str(), FALSE), S_OK);
    first = ReadAll(dir.File("out.set"));
  }
  EXPECT_NE(first.find("MainStream=\"1\""), std::string::npos) << first;
  EXPECT_NE(first.find("<FPS>50</FPS>"), std::string::npos) << first;

  {
    RecordingRendering again;
    ASSERT_EQ(again.Load(dir.WideFile("out.set").c_str()), S_OK);
    EXPECT_EQ(again.GetFrameRate(), 50) << "the saved rate, not Auto";
    EXPECT_EQ(again.GetWidth(), 320);
    ASSERT_NE(again.GetOutputFile(), nullptr);
    EXPECT_EQ(std::wstring(again.GetOutputFile()), Wide(dir.File("out.mp4")));
    ASSERT_NE(again.GetStreamAt(1), nullptr);
    EXPECT_EQ(again.GetMainStream(), again.GetStreamAt(1));
    EXPECT_EQ(again.GetMainStream()->GetName(), "second");
    ASSERT_EQ(again.SaveProject(dir.WideFile("again.set").c_str(), FALSE), S_OK);
    EXPECT_EQ(ReadAll(dir.File("again.set")), first);
    // "Auto" is kept across a save and a load too, beside the graph's last rate.
    again.SetFrameRate(0);
    ASSERT_EQ(again.SaveProject(dir.WideFile("auto.set").c_str(), FALSE), S_OK);
  }
  {
    RecordingRendering automatic;
    ASSERT_EQ(automatic.Load(dir.WideFile("auto.set").c_str()), S_OK);
    EXPECT_EQ(automatic.GetFrameRate(), 0) << ReadAll(dir.File("auto.set"));
  }

  // A source whose media cannot be played is dropped with a message; the count-down still moves on,
  // so the main stream is gone with it.
  std::filesystem::remove(clip);
  std::ofstream(clip) << "not a clip";
  RecordingRendering broken;
  ASSERT_EQ(broken.Load(dir.WideFile("out.set").c_str()), S_OK);
  EXPECT_EQ(broken.GetStreamAt(0), nullptr);
  EXPECT_EQ(broken.GetMainStream(), nullptr);
  ASSERT_EQ(broken.errors.size(), 2u);
  EXPECT_EQ(broken.errors[0].rfind(L"Specified file could not been played : \"", 0), 0u);
}

namespace {

// A source of numbered pictures at 25 fps: every frame shows the next one. The number is coded in the
// colour of the whole picture, five levels a channel, so that it survives compression.
class NumberedStream : public CVideoTextureStream {
 public:
  explicit NumberedStream(IDirect3DProvider* provider) : CVideoTextureStream(provider, "numbered", "Screen") {
    m_sourceFrameDuration = kSecond / 25;
  }
  static void Colour(int number, int rgb[3]) {
    rgb[0] = number % 5 * 60;
    rgb[1] = number / 5 % 5 * 60;
    rgb[2] = number / 25 % 5 * 60;
  }
  void UpdateTexture() override {
    if (IDirect3DSurface9* surface = TakeFreeSurface(false)) {
      int rgb[3];
      Colour(m_next, rgb);
      D3DLOCKED_RECT rect;
      if (SUCCEEDED(surface->LockRect(&rect, nullptr, 0))) {
        const DWORD colour = 0xFF000000u | DWORD(rgb[0]) << 16 | DWORD(rgb[1]) << 8 | DWORD(rgb[2]);
        for (int y = 0; y < m_height; ++y) {
          auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(rect.pBits) + y * rect.Pitch);
          std::fill(row, row + m_width, colour);
        }
        surface->UnlockRect();
      }
      Picture picture;
      picture.surface = surface;
      picture.start = m_next * m_sourceFrameDuration;
      QueuePicture(picture);
      ++m_next;
    }
    CVideoTextureStream::UpdateTexture();
  }
  std::atomic<int> m_next{0};
};

// The picture numbers of every decoded frame of the file.
std::vector<int> DecodedNumbers(const std::string& path) {
  const int width = 32, height = 24;
  const std::string pixels = captest::RunCommand("ffmpeg -v error -nostdin -i '" + path +
                                                 "' -vf scale=32:24 -f rawvideo -pix_fmt rgb24 -");
  std::vector<int> numbers;
  const size_t frame = size_t(width) * height * 3;
  for (size_t at = 0; at + frame <= pixels.size(); at += frame) {
    double sum[3] = {};
    for (size_t i = 0; i < frame; i += 3)
      for (int c = 0; c < 3; ++c) sum[c] += static_cast<unsigned char>(pixels[at + i + c]);
    int level[3];
    for (int c = 0; c < 3; ++c) level[c] = int(std::lround(sum[c] / (width * height) / 60.0));
    numbers.push_back(level[0] + 5 * level[1] + 25 * level[2]);
  }
  return numbers;
}

}  // namespace

// The end of the main source's media asks the caller to stop the output; nothing else does.
TEST_F(RecordingFixture, TheEndOfTheMainSourceStopsTheOutput) {
  WriteScreenSet(dir);
  RecordingRendering rendering;
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("screen.scene").c_str()));
  auto* stream = new NumberedStream(&rendering);
  HRESULT hr = E_FAIL;
  rendering.Invoke([&] { hr = stream->CreateTextures(64, 48); });
  ASSERT_EQ(hr, S_OK);
  EXPECT_FALSE(rendering.OnStreamEnd(nullptr));
  EXPECT_FALSE(rendering.OnStreamEnd(stream)) << "not one of the renderer's sources";
  ASSERT_TRUE(rendering.SetMainStream(stream));
  EXPECT_FALSE(rendering.OnStreamEnd(stream)) << "the renderer does not run";
  ASSERT_TRUE(rendering.Start(0));
  EXPECT_TRUE(rendering.OnStreamEnd(stream));
  EXPECT_TRUE(rendering.Stop());
}

// Every source is given the main source's frame duration for rate matching, and keeps the time line's
// once the main source is gone.
TEST_F(RecordingFixture, TheSourcesTakeTheMainSourcesFrameDuration) {
  WriteScreenSet(dir);
  RecordingRendering rendering;
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("screen.scene").c_str()));
  struct Thirty : CVideoTextureStream {
    explicit Thirty(IDirect3DProvider* provider) : CVideoTextureStream(provider, "thirty", "Screen") {
      m_sourceFrameDuration = kSecond / 30;
    }
  };
  auto* other = new Thirty(&rendering);
  ASSERT_TRUE(rendering.AddStream(other));
  EXPECT_EQ(rendering.GetFrameDuration() < 0 ? 0 : rendering.GetFrameDuration(), other->GetOutputFrameDuration());
  auto* main = new NumberedStream(&rendering);
  ASSERT_TRUE(rendering.SetMainStream(main));
  EXPECT_EQ(kSecond / 25, other->GetOutputFrameDuration());
  EXPECT_EQ(kSecond / 25, main->GetOutputFrameDuration());
  ASSERT_TRUE(rendering.RemoveStream("numbered"));
  EXPECT_EQ(rendering.GetFrameDuration() < 0 ? 0 : rendering.GetFrameDuration(), other->GetOutputFrameDuration());
  EXPECT_NE(kSecond / 25, other->GetOutputFrameDuration());
}

namespace {

// True once the condition holds, polled every 5 ms for at most the time (ms).
bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds) {
  const DWORD deadline = GetTickCount() + milliseconds;
  while (!condition()) {
    if (GetTickCount() > deadline) return false;
    Sleep(5);
  }
  return true;
}

}  // namespace

// The end of a source other than the main one, in a preview and in a recording at the rate "Auto": a
// looping source starts again from its beginning and plays on, as muted as it was; one that does not loop
// is paused at its beginning while the others go on. Without a main source, the end of a looping source
// as long as the time line ends the output.
TEST_F(RecordingFixture, TheEndOfAnotherSourceRewindsItWhenItLoopsAndPausesItOtherwise) {
  const std::string shortClip = dir.File("short.avi"), longClip = dir.File("long.avi");
  ASSERT_TRUE(captest::Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=2 "
                              "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=2 -ac 2 "
                              "-c:v mpeg4 -q:v 2 -c:a mp2",
                              shortClip));
  ASSERT_TRUE(captest::Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=30 -c:v mpeg4 -q:v 2", longClip));
  WriteScreenSet(dir);
  RecordingRendering rendering;
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("screen.scene").c_str()));
  rendering.SetSize(160, 120);
  rendering.SetOutputType(4);
  rendering.SetFrameRate(0);
  auto source = [&](const char* name, const std::string& clip, bool loop) {
    auto* stream = new CVideoTextureStream(&rendering, name, "none");
    stream->SetMediaPath(Wide(clip).c_str());
    stream->SetLoop(loop);
    return stream;
  };
  CVideoTextureStream* main = source("main", longClip, false);
  CVideoTextureStream* looping = source("looping", shortClip, true);
  CVideoTextureStream* once = source("once", shortClip, false);
  ASSERT_TRUE(rendering.SetMainStream(main));
  ASSERT_TRUE(rendering.AddStream(looping));
  ASSERT_TRUE(rendering.AddStream(once));
  const LONGLONG end = looping->GetDuration();
  ASSERT_NEAR(double(end), double(2 * kSecond), double(kSecond / 10));
  const LONGLONG frame = kSecond / 25;

  // Both short sources are played to their end.
  auto playToTheEnd = [&] {
    for (CVideoTextureStream* stream : {looping, once}) stream->SetPosition(end - kSecond / 2);
    for (CVideoTextureStream* stream : {looping, once})
      ASSERT_TRUE(WaitUntil([&] { return stream->GetPosition() >= end - 2 * frame; }, 20000)) << stream->GetName();
  };
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode == 0 ? "preview" : "recording");
    if (mode == 1) rendering.SetOutputFile(Wide(dir.File("ends.mp4")).c_str());
    ASSERT_TRUE(rendering.Start(mode));
    EXPECT_EQ(rendering.IsOutputRunning(), mode == 1);
    EXPECT_EQ(looping->IsSynchronised(), mode == 1);
    if (mode == 0) looping->SetMute(TRUE);
    const bool muted = looping->IsMuted();
    playToTheEnd();
    if (HasFatalFailure()) return;

    EXPECT_FALSE(rendering.OnStreamEnd(looping));
    EXPECT_TRUE(WaitUntil([&] { return looping->GetPosition() < kSecond / 2; }, 5000)) << "rewound";
    EXPECT_TRUE(WaitUntil([&] { return looping->GetPosition() >= kSecond / 2; }, 20000)) << "and playing on";
    EXPECT_TRUE(looping->IsActive() && !looping->IsPaused());
    EXPECT_TRUE(looping->IsRunning());
    EXPECT_EQ(looping->IsMuted(), muted) << "the mute state is kept";

    const LONGLONG mainBefore = main->GetPosition();
    EXPECT_FALSE(rendering.OnStreamEnd(once));
    EXPECT_FALSE(once->IsRunning()) << "its running mark is cleared";
    EXPECT_FALSE(once->IsSynchronised());
    EXPECT_TRUE(once->IsPaused());
    EXPECT_LT(once->GetPosition(), frame) << "at its beginning";
    ASSERT_TRUE(WaitForFrames(rendering, 5));
    EXPECT_TRUE(once->IsPaused()) << "and stays there";
    EXPECT_LT(once->GetPosition(), frame);
    EXPECT_TRUE(WaitUntil([&] { return main->GetPosition() > mainBefore + frame; }, 20000)) << "the main source goes on";
    EXPECT_TRUE(rendering.IsRunning());
    EXPECT_EQ(rendering.IsOutputRunning(), mode == 1);

    ASSERT_TRUE(rendering.Stop());
    EXPECT_TRUE(once->IsRunning()) << "stopping marks every source running again";
  }
  EXPECT_GT(captest::ReadFile(dir.File("ends.mp4")).size(), 0u);

  // Without a main source the time line is as long as the short sources.
  ASSERT_TRUE(rendering.RemoveStream("main"));
  ASSERT_EQ(rendering.GetDuration(), end);
  ASSERT_TRUE(rendering.Start(0));
  EXPECT_TRUE(rendering.OnStreamEnd(looping));
  EXPECT_FALSE(rendering.OnStreamEnd(once));
  ASSERT_TRUE(rendering.Stop());
}

namespace {

// The main window's side of a source's end: the message names the stream, the renderer handles it.
CRendering* g_endingRendering = nullptr;
std::vector<std::string> g_endedStreams;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SOURCE_STREAM_EVENT) {
    CVideoTextureStream* stream = CVideoTextureStream::FromNotifyParameter(lParam);
    if (stream && g_endingRendering) {
      g_endedStreams.push_back(stream->GetName());
      g_endingRendering->OnStreamEnd(stream);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Mono levels (RMS) of the file's sound in windows of a quarter of a second.
std::vector<double> SoundLevels(const std::string& path) {
  const std::string pcm = captest::RunCommand("ffmpeg -v error -nostdin -i '" + path + "' -map 0:a -ac 1 -ar 44100 -f s16le -");
  const auto* samples = reinterpret_cast<const short*>(pcm.data());
  const size_t count = pcm.size() / 2, window = kRate / 4;
  std::vector<double> levels;
  for (size_t at = 0; at + window <= count; at += window) {
    double sum = 0;
    for (size_t i = at; i < at + window; ++i) sum += double(samples[i]) * samples[i];
    levels.push_back(std::sqrt(sum / window));
  }
  return levels;
}

}  // namespace

// A looping source shorter than the main one, with its tone, in a recording: the end of its media reaches
// the owner window, which lets the renderer rewind it; it plays on, and so does its sound in the file.
TEST_F(RecordingFixture, ALoopingSourcesEndReachesTheOwnerAndItsSoundGoesOn) {
  const std::string toneClip = dir.File("tone.avi"), longClip = dir.File("long.avi");
  ASSERT_TRUE(captest::Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=1 "
                              "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=1 -ac 2 "
                              "-c:v mpeg4 -q:v 2 -c:a pcm_s16le",
                              toneClip));
  ASSERT_TRUE(captest::Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=30 -c:v mpeg4 -q:v 2", longClip));
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = L"McRenderingOwnerTest";
  RegisterClassExW(&wc);
  HWND owner = CreateWindowExW(0, L"McRenderingOwnerTest", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);

  WriteScreenSet(dir);
  RecordingRendering rendering;
  rendering.m_hOwner = owner;
  g_endingRendering = &rendering;
  g_endedStreams.clear();
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("screen.scene").c_str()));
  rendering.SetSize(160, 120);
  rendering.SetOutputType(4);
  rendering.SetFrameRate(25);
  auto* main = new CVideoTextureStream(&rendering, "main", "Screen");
  main->SetMediaPath(Wide(longClip).c_str());
  auto* looping = new CVideoTextureStream(&rendering, "looping", "none");
  looping->SetMediaPath(Wide(toneClip).c_str());
  looping->SetLoop(true);
  ASSERT_TRUE(rendering.SetMainStream(main));
  ASSERT_TRUE(rendering.AddStream(looping));
  const std::string path = dir.File("looping.mp4");
  rendering.SetOutputFile(Wide(path).c_str());

  ASSERT_TRUE(rendering.Start(1));
  const auto start = std::chrono::steady_clock::now();
  MSG msg;
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3500)) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(5);
  }
  EXPECT_LT(looping->GetPosition(), kSecond) << "within its second";
  ASSERT_TRUE(rendering.Stop());
  g_endingRendering = nullptr;
  DestroyWindow(owner);

  EXPECT_GE(std::count(g_endedStreams.begin(), g_endedStreams.end(), "looping"), 2) << "two ends in 3.5 s";
  const std::vector<double> levels = SoundLevels(path);
  ASSERT_GE(levels.size(), 12u) << "three seconds of sound";
  // The tone (about 5800 RMS after encoding) in every quarter of a second but the first and the last.
  for (size_t i = 1; i + 1 < levels.size(); ++i) EXPECT_GT(levels[i], 2000) << "quarter " << i;
}

namespace {

// The recording graphs' event windows among the top-level windows.
int GraphEventWindows() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"McWindowProbe";
  RegisterClassExW(&wc);
  HWND probe = CreateWindowExW(0, L"McWindowProbe", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  int count = 0;
  for (HWND w = GetWindow(probe, GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT)) {
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    count += std::wstring(name).rfind(L"OutEventsClass", 0) == 0;
  }
  DestroyWindow(probe);
  return count;
}

}  // namespace

// The renderer closes for good on its rendering thread; the recording graph's event window, made on the
// user-interface thread, still goes with the graph (a window left behind would take the graph's events
// after the graph is gone).
TEST_F(RecordingFixture, AFullCloseTakesTheOutputGraphsEventWindowWithIt) {
  const int before = GraphEventWindows();
  {
    RecordingRendering rendering;
    ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str()));
    rendering.SetOutputType(4);
    rendering.SetOutputFile(Wide(dir.File("closed.mp4")).c_str());
    ASSERT_NE(rendering.GetOutputGraph(), nullptr);
    EXPECT_EQ(GraphEventWindows(), before + 1);
    rendering.CloseScene(TRUE);
    EXPECT_EQ(rendering.GetOutputGraph(), nullptr);
    EXPECT_EQ(GraphEventWindows(), before);

    // A new output after the close, then the renderer itself goes.
    rendering.SetOutputFile(Wide(dir.File("again.mp4")).c_str());
    EXPECT_EQ(GraphEventWindows(), before + 1);
  }
  EXPECT_EQ(GraphEventWindows(), before);
}

TEST_F(RecordingFixture, AutoRateRecordsEveryPictureOfTheSourceOnceInOrder) {
  WriteScreenSet(dir);
  RecordingRendering rendering;
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("screen.scene").c_str()));
  rendering.SetSize(320, 240);
  auto* stream = new NumberedStream(&rendering);
  HRESULT hr = E_FAIL;
  rendering.Invoke([&] { hr = stream->CreateTextures(64, 48); });
  ASSERT_EQ(hr, S_OK);
  ASSERT_TRUE(rendering.SetMainStream(stream));
  rendering.SetFrameRate(0);
  rendering.SetOutputType(4);
  const std::string path = dir.File("numbered.mp4");
  rendering.SetOutputFile(Wide(path).c_str());

  ASSERT_TRUE(rendering.Start(1));
  EXPECT_TRUE(stream->IsSynchronised());
  EXPECT_TRUE(stream->IsAttached()) << "the start shows the stream in its material";
  EXPECT_EQ(rendering.GetOutputGraph()->GetAvgFrameTime(), kSecond / 25) << "the source's rate";
  const int first = stream->m_next;
  for (int i = 0; i < 2000 && stream->m_next < first + 40; ++i) ASSERT_TRUE(WaitForFrames(rendering, 1));
  ASSERT_TRUE(rendering.Stop());

  EXPECT_EQ(Probe(path, "v", "r_frame_rate"), "25/1");
  const std::vector<int> numbers = DecodedNumbers(path);
  ASSERT_GE(numbers.size(), 30u);
  for (size_t i = 1; i < numbers.size(); ++i)
    EXPECT_EQ(numbers[i], (numbers[i - 1] + 1) % 125) << "frame " << i << " follows frame " << i - 1;

  // Stopping everything while a preview runs gives the material its own texture back.
  ASSERT_TRUE(rendering.Start(0));
  rendering.StopStreams();
  EXPECT_FALSE(stream->IsAttached());
  EXPECT_FALSE(rendering.IsRunning());
}

TEST_F(RecordingFixture, StopShowsASourceWhoseGraphStoppedAndMarksItRunning) {
  WriteScreenSet(dir);
  RecordingRendering rendering;
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("screen.scene").c_str()));
  auto* stream = new NumberedStream(&rendering);
  HRESULT hr = E_FAIL;
  rendering.Invoke([&] { hr = stream->CreateTextures(64, 48); });
  ASSERT_EQ(hr, S_OK);
  ASSERT_TRUE(rendering.AddStream(stream));
  ASSERT_TRUE(rendering.Start(0));
  ASSERT_TRUE(stream->IsAttached());
  // The source's media ended: taken off the set and no longer running.
  stream->SetRunning(false);
  rendering.Invoke([&] { stream->DetachFromScene(); });
  ASSERT_FALSE(stream->IsAttached());

  ASSERT_TRUE(rendering.Stop());
  EXPECT_TRUE(stream->IsAttached()) << "shown again";
  EXPECT_TRUE(stream->IsRunning());
  EXPECT_FALSE(rendering.IsRunning());
}
