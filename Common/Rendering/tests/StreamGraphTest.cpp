// Streams over real media: a clip made by ffmpeg (a red square and a white marker on green, with a sine
// tone) and a still picture, played by each stream's own graph through the registered filters.
#include "KeyingGlFixture.h"
#include "TestSupport.h"

#include <Rendering/SoundMixer.h>
#include <Rendering/VideoTextureStream.h>

#include <MediaRuntime/CDirect3DProvider.h>
#include <User/WinUser.h>

#include <OgreTextureManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace KeyingTest {
namespace {

using captest::Ffmpeg;
using captest::ScratchDir;
using captest::Wide;

constexpr int kWidth = 128;
constexpr int kHeight = 72;
constexpr LONGLONG kSecond = 10000000;
constexpr LONGLONG kFrame = 400000;

const std::string kPicture = "-f lavfi -i color=c=0x00FF00:s=128x72:r=25:d=2";
const std::string kSound = " -f lavfi -i sine=frequency=441:sample_rate=44100:duration=2 -ac 2";
const std::string kDrawing =
    " -vf drawbox=x=48:y=16:w=32:h=32:color=0xFF0000:t=fill,drawbox=x=8:y=4:w=20:h=8:color=0xFFFFFF:t=fill";

// True within the time (ms) once the condition holds.
bool WaitFor(const std::function<bool()>& condition, DWORD milliseconds) {
  const DWORD deadline = GetTickCount() + milliseconds;
  while (!condition()) {
    if (GetTickCount() > deadline) return false;
    Sleep(5);
  }
  return true;
}

bool Near(const std::vector<uint8_t>& p, int x, int y, int r, int g, int b) {
  const uint8_t* px = &p[(size_t(y) * kWidth + x) * 4];
  return std::abs(px[2] - r) < 60 && std::abs(px[1] - g) < 60 && std::abs(px[0] - b) < 60;
}

class StreamGraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new ScratchDir();
    s_clip = s_dir->Path("clip.avi");
    s_still = s_dir->Path("still.png");
    ASSERT_TRUE(Ffmpeg(kPicture + kSound + kDrawing + " -c:v mpeg4 -q:v 2 -c:a mp2", s_clip));
    ASSERT_TRUE(Ffmpeg(kPicture + kDrawing + " -frames:v 1", s_still));
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override {
    std::string why;
    if (!gl.Start(&why)) GTEST_SKIP() << why;
    gl.Run([] { CoInitialize(nullptr); });
    stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  void TearDown() override {
    if (stream) gl.Run([&] { stream.reset(); });
    if (stop) CloseHandle(stop);
  }

  void Open(const std::string& path) {
    stream = std::make_unique<CVideoTextureStream>(&provider, "ClipStream", "Talent");
    stream->SetMediaPath(Wide(path).c_str());
    stream->SetStopEvent(stop);
  }
  HRESULT Pause() {
    HRESULT hr = E_FAIL;
    gl.Run([&] { hr = stream->Pause(); });
    return hr;
  }
  // The next queued picture copied into the video texture, read back.
  std::vector<uint8_t> Show() {
    std::vector<uint8_t> picture;
    gl.Run([&] {
      stream->UpdateTexture();
      Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().getByName("ClipStream");
      if (texture) picture = GlFixture::ReadBack(texture.get());
    });
    return picture;
  }
  bool ShowsTheClip(const std::vector<uint8_t>& p) {
    if (p.size() != size_t(kWidth) * kHeight * 4) return false;
    return Near(p, 2, 40, 0, 255, 0) && Near(p, 64, 32, 255, 0, 0) && Near(p, 18, 8, 255, 255, 255) &&
           !Near(p, 18, kHeight - 1 - 8, 255, 255, 255) && !Near(p, kWidth - 1 - 18, 8, 255, 255, 255);
  }

  static ScratchDir* s_dir;
  static std::string s_clip;
  static std::string s_still;
  GlFixture gl;
  CDirect3DProvider provider{nullptr};
  std::unique_ptr<CVideoTextureStream> stream;
  HANDLE stop = nullptr;
};

ScratchDir* StreamGraphTest::s_dir = nullptr;
std::string StreamGraphTest::s_clip;
std::string StreamGraphTest::s_still;

TEST_F(StreamGraphTest, ClipPlaysIntoTheTextureAndItsSoundIntoTheMix) {
  Open(s_clip);
  const WAVEFORMATEX mix = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  stream->SetMixFormat(&mix);
  stream->SetVolume(50);
  ASSERT_TRUE(SUCCEEDED(Pause()));
  EXPECT_EQ(kWidth, stream->GetVideoWidth());
  EXPECT_EQ(kHeight, stream->GetVideoHeight());
  EXPECT_EQ(kFrame, stream->GetSourceFrameDuration());
  EXPECT_TRUE(stream->HasAudio());
  EXPECT_EQ(-2500, stream->DSFilterGraphBase::GetVolume()) << "volume 50 on the graph";

  ASSERT_EQ(S_OK, stream->Run());
  ASSERT_TRUE(WaitFor([&] { return stream->QueuedPictures() > 0; }, 10000));
  EXPECT_TRUE(ShowsTheClip(Show())) << "red square and upright marker on green";

  // Units of a tenth of a second of the mixing format, mixed at the stream's volume: the tone at half
  // its level, 441 Hz.
  std::vector<BYTE> mixed(17640);
  DWORD length = 0;
  CMemoryBuffer* unit = nullptr;
  ASSERT_TRUE(WaitFor([&] { return stream->GetAudioUnit(&unit); }, 10000));
  EXPECT_EQ(17640u, unit->m_length);
  EXPECT_TRUE(stream->IsAudioPending());
  CSoundMixer::Mix(mixed.data(), DWORD(mixed.size()), &length, unit->m_pData, unit->m_length, stream->GetVolume());
  unit->Release();
  ASSERT_EQ(17640u, length);
  // ffmpeg spreads the mono tone over two channels at -3 dB. The frequency from the zero crossings of
  // the left channel (with some hysteresis against coding noise), wherever the tone starts.
  int peak = 0, crossings = 0, sign = 0;
  size_t first = 0, last = 0;
  for (size_t frame = 0; frame < mixed.size() / 4; ++frame) {
    int16_t left;
    std::memcpy(&left, &mixed[frame * 4], 2);
    peak = std::max(peak, std::abs(int(left)));
    const int now = left > 300 ? 1 : left < -300 ? -1 : sign;
    if (sign && now != sign) {
      if (!crossings++) first = frame;
      last = frame;
    }
    sign = now;
  }
  EXPECT_NEAR(4096 / std::sqrt(2.0) * 0.5, peak, 150);
  ASSERT_GT(crossings, 20);
  EXPECT_NEAR(441.0, (crossings - 1) / 2.0 / (double(last - first) / 44100), 5);

  gl.Run([&] { EXPECT_EQ(S_OK, stream->Stop()); });
  EXPECT_EQ(0, stream->GetVideoWidth());
  gl.Run([&] { EXPECT_FALSE(Ogre::TextureManager::getSingleton().resourceExists("ClipStream")); });
  EXPECT_EQ(0, stream->QueuedSoundUnits());
  EXPECT_FALSE(stream->IsAudioPending()) << "a stopped stream has no sound";
  gl.Run([&] { EXPECT_EQ(E_FAIL, stream->Stop()) << "no graph"; });
}

// The graph's seeking as the stream sees it: a media of a given length, positions as set.
class MediaSeeking : public IMediaSeeking {
 public:
  explicit MediaSeeking(LONGLONG duration) : duration(duration) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IMediaSeeking) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }
  STDMETHODIMP GetDuration(LONGLONG* d) override {
    *d = duration;
    return duration < 0 ? E_NOTIMPL : S_OK;
  }
  STDMETHODIMP GetCurrentPosition(LONGLONG* c) override {
    *c = current;
    return S_OK;
  }
  STDMETHODIMP SetPositions(LONGLONG* c, DWORD currentFlags, LONGLONG* s, DWORD stopFlags) override {
    if ((currentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning) current = *c;
    if ((stopFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning) stop = *s;
    return S_OK;
  }
  STDMETHODIMP GetCapabilities(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP IsFormatSupported(const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryPreferredFormat(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTimeFormat(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP IsUsingTimeFormat(const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP SetTimeFormat(const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetRate(double) override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(double*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

  LONGLONG duration;
  LONGLONG current = 0;
  LONGLONG stop = -1;
  ULONG references = 1;
};

// A stream whose graph seeks through the given seeking (the graph frees it with the stream).
class SeekingStream : public CVideoTextureStream {
 public:
  explicit SeekingStream(MediaSeeking* seeking) : CVideoTextureStream(nullptr, "Seeking", "Talent") {
    seeking->AddRef();
    m_seeking = seeking;
  }
};

TEST(StreamPositions, TrimAndLoopPlaceTheGraph) {
  MediaSeeking seeking(2 * kSecond);
  const LONGLONG media = 2 * kSecond, half = kSecond / 2;
  struct Case {
    LONGLONG trimStart, trimStop;
    bool loop;
    LONGLONG seek, duration, graphPosition;
  } cases[] = {
      {-1, -1, false, half, media, half},
      {half, 3 * half, false, 3 * kSecond / 10, kSecond, 8 * kSecond / 10},
      // Looping wraps beyond the trimmed duration, before the trim start is added; not at it.
      {half, 3 * half, true, 13 * kSecond / 10, kSecond, 8 * kSecond / 10},
      {half, 3 * half, true, kSecond, kSecond, 3 * half},
      {half, 3 * half, false, 13 * kSecond / 10, kSecond, 18 * kSecond / 10},
      // A trim stop beyond the media is lowered to it.
      {half, 5 * kSecond, false, kSecond / 10, media - half, 6 * kSecond / 10},
  };
  SeekingStream stream(&seeking);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trimStart << " " << c.trimStop << " " << c.loop << " " << c.seek);
    stream.SetTrim(c.trimStart, c.trimStop);
    stream.SetLoop(c.loop);
    EXPECT_EQ(c.duration, stream.GetDuration());
    stream.SetPosition(c.seek);
    EXPECT_EQ(c.graphPosition, seeking.current);
    EXPECT_EQ(c.graphPosition - (c.trimStart > 0 ? c.trimStart : 0), stream.GetPosition());
  }
  EXPECT_EQ(media, stream.GetTrimStop()) << "lowered and kept";

  // UpdateStopTime: a trim stop at or beyond the media's end is cleared and the graph plays to its end;
  // a shorter one becomes the graph's stop.
  stream.SetTrim(-1, kSecond);
  stream.UpdateStopTime();
  EXPECT_EQ(kSecond, seeking.stop);
  stream.SetTrim(-1, media);
  stream.UpdateStopTime();
  EXPECT_EQ(-1, stream.GetTrimStop());
  EXPECT_EQ(0x7FFFFFFFFFFFFFFFLL, seeking.stop);

  // Synchronised, the position is the last picture's; before one, the graph's less the trim start.
  stream.SetTrim(half, -1);
  seeking.current = kSecond;
  stream.SetSynchronised(TRUE);
  EXPECT_EQ(half, stream.GetPosition());
  stream.SetSynchronised(FALSE);

  // A still image (a graph without duration) is never wrapped.
  MediaSeeking still(-1);
  SeekingStream image(&still);
  image.SetLoop(true);
  EXPECT_EQ(0, image.GetDuration());
  image.SetPosition(5 * kSecond);
  EXPECT_EQ(5 * kSecond, still.current);
}

TEST(StreamPositions, AnUnbuiltGraphKeepsTheTrimStop) {
  CVideoTextureStream stream(nullptr, "s", "t");
  stream.SetTrim(kSecond / 2, 3 * kSecond);
  EXPECT_EQ(3 * kSecond - kSecond / 2, stream.GetDuration());
  EXPECT_EQ(3 * kSecond, stream.GetTrimStop());
}

TEST_F(StreamGraphTest, StillPictureIsASourceAndIsRebuiltAfterADeviceReset) {
  Open(s_still);
  ASSERT_TRUE(SUCCEEDED(Pause()));
  EXPECT_EQ(0, stream->GetMediaDuration());
  EXPECT_EQ(kWidth, stream->GetVideoWidth());
  ASSERT_TRUE(WaitFor([&] { return stream->QueuedPictures() > 0; }, 10000));
  EXPECT_TRUE(ShowsTheClip(Show()));

  // Looping leaves a still picture's position alone.
  stream->SetLoop(true);
  stream->SetPosition(5 * kSecond);
  EXPECT_EQ(0, stream->GetDuration());

  gl.Run([&] { stream->OnDeviceRestored(); });
  EXPECT_EQ(kWidth, stream->GetVideoWidth()) << "rebuilt";
  ASSERT_TRUE(WaitFor([&] { return stream->QueuedPictures() > 0; }, 10000));
  EXPECT_TRUE(ShowsTheClip(Show()));
}

TEST_F(StreamGraphTest, SynchronisedStreamWaitsForRoomAndLosesNoPicture) {
  Open(s_clip);
  stream->SetSynchronised(TRUE);
  ASSERT_TRUE(SUCCEEDED(Pause()));
  ASSERT_EQ(S_OK, stream->Run());
  ASSERT_TRUE(WaitFor([&] { return stream->QueuedPictures() == CVideoTextureStream::kQueueLength; }, 10000));
  // Consecutive pictures however long the rendering thread took.
  Show();
  const LONGLONG first = stream->GetLastPosition();
  for (int i = 1; i <= 6; ++i) {
    Show();
    EXPECT_EQ(first + i * kFrame, stream->GetLastPosition()) << i;
  }

  // Nobody takes the queued pictures: WaitQueueDrained gives up after about 2 s and empties the queue.
  ASSERT_TRUE(WaitFor([&] { return stream->QueuedPictures() == CVideoTextureStream::kQueueLength; }, 10000));
  stream->SetDraining(true);
  const DWORD before = GetTickCount();
  stream->WaitQueueDrained();
  EXPECT_GE(GetTickCount() - before, 1900u);
  EXPECT_FALSE(stream->IsDraining());

  // A worker waiting for room does not hold up the stop.
  ASSERT_TRUE(WaitFor([&] { return stream->QueuedPictures() == CVideoTextureStream::kQueueLength; }, 10000));
  const DWORD stopping = GetTickCount();
  gl.Run([&] { EXPECT_EQ(S_OK, stream->Stop()); });
  EXPECT_LT(GetTickCount() - stopping, 3000u);
}

// Records the end-of-media messages of the stream's picker.
std::vector<LPARAM> g_ends;

LRESULT CALLBACK EndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SOURCE_STREAM_EVENT) {
    g_ends.push_back(lParam);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(StreamGraphTest, RealClipHasItsLengthAndIsTrimmedAndLooped) {
  Open(s_clip);
  stream->SetTrim(kSecond, kSecond + kSecond / 2);
  stream->SetLoop(true);
  ASSERT_TRUE(SUCCEEDED(Pause()));
  EXPECT_NEAR(double(stream->GetMediaDuration()), double(2 * kSecond), double(kFrame));
  EXPECT_EQ(kSecond / 2, stream->GetDuration());
  const LONGLONG start = stream->GetPosition();
  EXPECT_GE(start, 0) << "the trim start is the stream's 0";
  EXPECT_LT(start, kFrame);

  // Played, the stream stays within its trimmed half second.
  ASSERT_EQ(S_OK, stream->Run());
  ASSERT_TRUE(WaitFor([&] { return stream->GetPosition() >= kSecond / 4; }, 10000));
  EXPECT_LE(stream->GetPosition(), kSecond / 2 + kFrame);

  // Looping: a time beyond the trimmed length wraps around it.
  stream->SetPosition(kSecond / 2 + kSecond / 10);
  EXPECT_NEAR(double(stream->GetPosition()), double(kSecond / 10), double(2 * kFrame));
}

TEST_F(StreamGraphTest, EndOfMediaNamesTheStream) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = EndProc;
  wc.lpszClassName = L"McStreamEndTest";
  RegisterClassExW(&wc);
  HWND window =
      CreateWindowExW(0, L"McStreamEndTest", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, window);
  Open(s_clip);
  stream->SetNotifyTarget(window);
  ASSERT_TRUE(SUCCEEDED(Pause()));
  stream->SetPosition(2 * kSecond - 3 * kFrame);
  ASSERT_EQ(S_OK, stream->Run());
  g_ends.clear();
  const DWORD deadline = GetTickCount() + 15000;
  MSG msg;
  while (g_ends.empty() && GetTickCount() < deadline) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // The worker takes the pictures off the picker, so its end is reached.
    Sleep(5);
  }
  ASSERT_EQ(1u, g_ends.size());
  EXPECT_EQ(stream.get(), CVideoTextureStream::FromNotifyParameter(g_ends[0]));
  const LPARAM parameter = g_ends[0];
  gl.Run([&] { stream.reset(); });
  EXPECT_EQ(nullptr, CVideoTextureStream::FromNotifyParameter(parameter)) << "a deleted stream is not named";
  DestroyWindow(window);
}

}  // namespace
}  // namespace KeyingTest
