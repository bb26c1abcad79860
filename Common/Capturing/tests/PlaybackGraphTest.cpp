// The playback graph over clips and pictures made by ffmpeg: pictures and sound reach the pickers
// through the source table and the preferred decoders, or through intelligent connection.
#include <Capturing/CPlaybackGraph.h>
#include <Capturing/FilterClassIds.h>
#include <DirectShow/BaseClasses/CUnknown.h>
#include <MediaRuntime/CDirect3DProvider.h>
#include <Registry/Registry.h>
#include <User/WinUser.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "TestSupport.h"

using namespace captest;

namespace {

// Plays short clips and a still picture made by ffmpeg and compares each picture and the length of
// the sound with ffmpeg's own decode. PlayAndCompare builds the graph, puts the sound callback in
// place, runs the graph and then fetches pictures from the video picker until the stream ends.
// TestPlaybackGraph also lists the filter classes in the graph, which shows the decoders chosen.
// The files lie in a folder shared by the suite, while each test has its own window and device
// provider. The last test deletes decoders from the registry, so the order matters.
constexpr int kWidth = 96;
constexpr int kHeight = 64;
// Size and count have to agree with kPicture: 96x64 at 10 pictures a second for one second. The
// frame offsets are worked out from them.
constexpr int kFrames = 10;
// {341A02E9-2FC3-46C1-90A3-B0A4628CDE23} and {6217C2FC-D79C-4D66-8F46-D0FEF4070C75}
constexpr GUID kVideoDecoder = {0x341A02E9, 0x2FC3, 0x46C1, {0x90, 0xA3, 0xB0, 0xA4, 0x62, 0x8C, 0xDE, 0x23}};
constexpr GUID kAudioDecoder = {0x6217C2FC, 0xD79C, 0x4D66, {0x8F, 0x46, 0xD0, 0xFE, 0xF4, 0x07, 0x0C, 0x75}};

// Adds up the length of the sound blocks without looking at their content. The sum has no lock, so
// it is read only after the graph has stopped.
class BlockCounter : public CUnknown, public IAudioPickerCallback {
 public:
  BlockCounter() : CUnknown(L"Block counter", nullptr) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IAudioPickerCallback) return GetInterface(static_cast<IAudioPickerCallback*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP OnAudioSamples(LONG length, BYTE*, REFERENCE_TIME, REFERENCE_TIME) override {
    bytes += length;
    return S_OK;
  }
  STDMETHODIMP FlushAudio() override { return S_OK; }
  STDMETHODIMP OnEndOfStream() override { return S_OK; }
  long long bytes = 0;
};

class TestPlaybackGraph : public CPlaybackGraph {
 public:
  using CPlaybackGraph::CPlaybackGraph;
  DSFilterBase* VideoPicker() const { return m_videoPicker; }
  // The classes of the filters in the graph.
  std::vector<CLSID> FilterClasses() {
    std::vector<CLSID> classes;
    IEnumFilters* filters = nullptr;
    // Without a graph the list is empty, so the absence of a filter means something only while a
    // graph is built.
    if (!m_graph || FAILED(m_graph->EnumFilters(&filters))) return classes;
    IBaseFilter* filter = nullptr;
    // At the end Next returns S_FALSE, which is a success code, so testing with SUCCEEDED would
    // never end the loop. Each filter arrives with a reference that is released below.
    while (filters->Next(1, &filter, nullptr) == S_OK) {
      CLSID clsid = GUID_NULL;
      filter->GetClassID(&clsid);
      classes.push_back(clsid);
      filter->Release();
    }
    filters->Release();
    return classes;
  }
  bool Contains(REFCLSID clsid) {
    for (const CLSID& c : FilterClasses())
      if (IsEqualGUID(c, clsid)) return true;
    return false;
  }
};

// Mean absolute difference of the picture (BGRA rows, top first) to ffmpeg's frame.
double Difference(const BYTE* bgra, LONG pitch, const unsigned char* reference, bool flipped) {
  double sum = 0;
  for (int y = 0; y < kHeight; ++y) {
    // For the flipped reading, y = 0 takes row 63 and y = 63 takes row 0. The reference is read
    // from the top either way.
    const BYTE* row = bgra + (flipped ? kHeight - 1 - y : y) * pitch;
    for (int x = 0; x < kWidth * 4; ++x) {
      // Bytes 3, 7, 11 and so on are alpha and are left out, which is why the sum is divided by
      // three bytes a pixel.
      if (x % 4 == 3) continue;
      sum += std::abs(static_cast<int>(row[x]) - static_cast<int>(reference[y * kWidth * 4 + x]));
    }
  }
  return sum / (kWidth * kHeight * 3);
}

struct Clip {
  const char* name;
  const char* arguments;
  bool still;
};

const std::string kPicture = "-f lavfi -i testsrc2=size=96x64:rate=10:duration=1";
// Begins with a space so that it can follow kPicture directly. Used alone, it is cut with
// substr(1).
const std::string kSound = " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2";

class PlaybackGraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_dir = new ScratchDir(); }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override { m_window = MakeGraphNotifyWindow(); }
  void TearDown() override { DestroyWindow(m_window); }

  static std::string Make(const std::string& name, const std::string& arguments) {
    const std::string path = s_dir->Path(name);
    EXPECT_TRUE(Ffmpeg(arguments, path)) << name;
    return path;
  }
  // ffmpeg's own decode of the file: BGRA frames, and the byte count of its sound as 16-bit stereo.
  static std::vector<unsigned char> ReferenceFrames(const std::string& path) {
    const std::string frames = path + ".bgra";
    // Raw frames follow one another without headers, each 96 * 64 * 4 = 24576 bytes long, so frame
    // n starts at n * 24576.
    EXPECT_TRUE(Ffmpeg("-i '" + path + "' -f rawvideo -pix_fmt bgra", frames));
    return ReadFile(frames);
  }
  static long long ReferenceSoundBytes(const std::string& path) {
    const std::string sound = path + ".pcm";
    EXPECT_TRUE(Ffmpeg("-i '" + path + "' -vn -f s16le -ac 2 -ar 44100", sound));
    return static_cast<long long>(ReadFile(sound).size());
  }

  // Plays the file to its end; checks every picture against ffmpeg's and the sound's length.
  void PlayAndCompare(TestPlaybackGraph& graph, const std::string& path, bool still, bool sound) {
    CDirect3DProvider* provider = m_provider.get();
    graph.SetFileName(Wide(path).c_str());
    graph.SetNotifyWindow(m_window);
    // Built but not yet paused: nothing streams before the callback is in place.
    const HRESULT built = graph.BuildGraph();
    ASSERT_EQ(built, S_OK) << path << " " << std::hex << built;

    // The picker works on the renderer's device.
    IDirect3DProvider* pickerProvider = nullptr;
    ASSERT_EQ(graph.VideoPicker()->QueryInterface(IID_IDirect3DProvider, reinterpret_cast<void**>(&pickerProvider)),
              S_OK);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(pickerProvider->GetDevice(&device), S_OK);
    EXPECT_EQ(device, provider->EnsureDevice());
    device->Release();
    pickerProvider->Release();

    // Without a clock nothing arrives late, so no sound is let go however busy the machine is.
    IMediaFilter* timing = nullptr;
    ASSERT_EQ(graph.GetGraph()->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&timing)), S_OK);
    // A graph accepts a change of clock only while it is stopped, so this has to come before Run.
    timing->SetSyncSource(nullptr);
    timing->Release();

    auto* counter = new BlockCounter();
    // A CUnknown object starts with a count of zero. This reference keeps the counter alive until
    // the matching release at the end, whatever the picker does with its own.
    counter->NonDelegatingAddRef();
    IAudioPicker* audio = graph.GetAudioPicker();
    ASSERT_NE(audio, nullptr);
    audio->SetCallback(counter);
    IExternalSync* sync = nullptr;
    ASSERT_EQ(graph.VideoPicker()->QueryInterface(IID_IExternalSync, reinterpret_cast<void**>(&sync)), S_OK);
    sync->SetSyncFlags(2);
    sync->Release();
    IDirect3DVideoPicker* picker = nullptr;
    ASSERT_EQ(graph.VideoPicker()->QueryInterface(IID_IDirect3DVideoPicker, reinterpret_cast<void**>(&picker)),
              S_OK);
    IDirect3DSurface9* target = nullptr;
    // LockRect below reads the pixels with the CPU, hence a surface in system memory.
    ASSERT_EQ(provider->CreateOffscreenSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &target), S_OK);

    const std::vector<unsigned char> reference = ReferenceFrames(path);
    const size_t frameBytes = static_cast<size_t>(kWidth) * kHeight * 4;
    // For the clips, 245760 bytes / 24576 make 10 frames. A still counts as one.
    const int expectedFrames = still ? 1 : static_cast<int>(reference.size() / frameBytes);
    ASSERT_GE(expectedFrames, still ? 1 : kFrames);
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    int frames = 0;
    const DWORD deadline = GetTickCount() + 30000;
    // A still is done after its first picture, while a clip goes on until the picker reports the
    // end. The deadline of 30 seconds keeps a stalled graph from hanging the test.
    while (GetTickCount() < deadline && !(still && frames == 1)) {
      REFERENCE_TIME start, stop;
      if (picker->GetFrame(target, &start, &stop) != S_OK) {
        // No picture right now can mean that the next is not decoded yet or that the stream is
        // over. Only S_FALSE here means the end; otherwise the loop waits 5 ms and asks again.
        if (picker->HasFrame() == S_FALSE) break;
        Sleep(5);
        continue;
      }
      // Surplus pictures are still counted, so that the comparison of counts fails, but the
      // reference holds nothing to compare them with and must not be read past its end.
      if (frames < expectedFrames) {
        D3DLOCKED_RECT rect;
        target->LockRect(&rect, nullptr, D3DLOCK_READONLY);
        const unsigned char* expected = &reference[static_cast<size_t>(frames) * frameBytes];
        const double upright = Difference(static_cast<const BYTE*>(rect.pBits), rect.Pitch, expected, false);
        const double flipped = Difference(static_cast<const BYTE*>(rect.pBits), rect.Pitch, expected, true);
        target->UnlockRect();
        // Decoding and colour conversion may differ a little from ffmpeg's, so an average of up to
        // 6 levels out of 255 is accepted.
        EXPECT_LT(upright, 6.0) << path << " frame " << frames;
        // Guards against a picture that is upside down: read the other way up it has to fit more
        // than four times worse. With 2.0 upright, flipped must exceed 8.0.
        EXPECT_LT(upright * 4, flipped) << path << " frame " << frames;
      }
      ++frames;
    }
    EXPECT_EQ(frames, expectedFrames) << path;
    if (!still) {
      EXPECT_EQ(PumpUntilGraphEvent(m_window, 15000), 1) << path;
    }
    graph.Stop();
    if (sound) {
      // A second of 16-bit stereo at 44100 Hz is 176400 bytes. The tolerance of 1152 * 4 = 4608
      // bytes is about 26 ms.
      const long long expected = ReferenceSoundBytes(path);
      // Within one compressed frame of sound (1152 samples).
      EXPECT_NEAR(static_cast<double>(counter->bytes), static_cast<double>(expected), 1152 * 4.0) << path;
    }
    // The callback is taken away before the counter gives up its reference, so the picker cannot
    // call an object that is gone.
    audio->SetCallback(nullptr);
    audio->Release();
    counter->NonDelegatingRelease();
    picker->Release();
    target->Release();
  }

  static ScratchDir* s_dir;
  HWND m_window = nullptr;
  // The graphs are local to the test bodies and the fixture is destroyed after them, so the
  // provider outlives each graph made with it.
  std::unique_ptr<CDirect3DProvider> m_provider{new CDirect3DProvider(nullptr)};
};

ScratchDir* PlaybackGraphTest::s_dir = nullptr;

}  // namespace

TEST_F(PlaybackGraphTest, ClipsAndPicturesReachThePickers) {
  struct Case {
    const char* name;
    std::string arguments;
    bool still;
    bool sound;
  } cases[] = {
      {"clip.avi", kPicture + kSound + " -c:v mpeg4 -q:v 2 -c:a mp2", false, true},
      {"clip.mp4", kPicture + kSound + " -c:v libx264 -pix_fmt yuv420p -c:a aac", false, true},
      {"clip.mkv", kPicture + kSound + " -c:v libx264 -pix_fmt yuv420p -c:a aac", false, true},
      {"picture.png", kPicture + " -frames:v 1", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c.name, c.arguments);
    TestPlaybackGraph graph(m_provider.get());
    PlayAndCompare(graph, path, c.still, c.sound);
  }
}

TEST_F(PlaybackGraphTest, AviSplitterFeedsThePreferredDecoders) {
  const std::string path = Make("decoders.avi", kPicture + kSound + " -c:v mpeg4 -q:v 2 -c:a mp2");
  TestPlaybackGraph graph(m_provider.get());
  graph.SetFileName(Wide(path).c_str());
  // Pausing builds the graph and thereby chooses the filters, without playing the clip.
  ASSERT_TRUE(SUCCEEDED(graph.Pause()));
  EXPECT_TRUE(graph.Contains(CLSID_AviSplitter));
  EXPECT_TRUE(graph.Contains(kVideoDecoder));
  EXPECT_TRUE(graph.Contains(kAudioDecoder));
  EXPECT_FALSE(graph.Contains(CLSID_AVIDec));
  graph.Stop();
}

TEST_F(PlaybackGraphTest, CanPlayFileNeedsVideoWhateverTheName) {
  const std::string clip = Make("any.mp4", kPicture + " -c:v libx264 -pix_fmt yuv420p");
  const std::string renamed = s_dir->Path("clip-without-extension.dat");
  // Copies the clip byte for byte under an extension that says nothing about it, so only the
  // content can show that it is video.
  std::ofstream(renamed, std::ios::binary) << std::ifstream(clip, std::ios::binary).rdbuf();
  const std::string text = s_dir->Path("notes.txt");
  std::ofstream(text) << "not a picture\n";
  // The sound file is a valid media file but has no picture, so it counts as not playable, just
  // like plain text and a missing file.
  struct Case {
    std::string path;
    bool playable;
  } cases[] = {
      {clip, true},
      {renamed, true},
      {Make("tone.wav", kSound.substr(1)), false},
      {text, false},
      {s_dir->Path("missing.avi"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(CPlaybackGraph::CanPlayFile(Wide(c.path).c_str()), c.playable) << c.path;
  EXPECT_FALSE(CPlaybackGraph::CanPlayFile(nullptr));
}

// Last of the suite: the preferred decoders leave the registry, the other filters stay.
TEST_F(PlaybackGraphTest, WithoutPreferredDecodersIntelligentConnectionDecodes) {
  // The sound is plain PCM here and needs no decoder, which leaves the picture as the only stream
  // to find one for.
  const std::string path = Make("plain.avi", kPicture + kSound + " -c:v mpeg4 -q:v 2 -c:a pcm_s16le");
  for (const GUID& clsid : {kVideoDecoder, kAudioDecoder}) {
    WCHAR text[40];
    StringFromGUID2(clsid, text, 40);
    // The text already has its braces, so the key is CLSID\{...}. The deletion touches only the
    // registry folder that the environment made for this test program.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + text).c_str()), ERROR_SUCCESS);
  }
  {
    TestPlaybackGraph graph(m_provider.get());
    graph.SetFileName(Wide(path).c_str());
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    EXPECT_TRUE(graph.Contains(CLSID_AviSplitter));
    EXPECT_TRUE(graph.Contains(CLSID_AVIDec));
    EXPECT_FALSE(graph.Contains(kVideoDecoder));
    graph.Stop();
    // The same object builds its graph a second time, now to show that the pictures and the sound
    // are right with the other decoder as well.
    PlayAndCompare(graph, path, false, true);
  }
  // Repeats the registration done in the environment's SetUp, once the graph above is gone.
  EXPECT_EQ(RunRegsvr(MC_SYSFILTERS_LIBRARY), 0);
}
