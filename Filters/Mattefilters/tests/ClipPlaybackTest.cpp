// A clip made by ffmpeg (H.264 and AAC) played by the platform's media source into both pickers.
#include <DirectShow/BaseClasses/CUnknown.h>
#include <MediaRuntime/IDirect3DProvider.h>
#include <Pickers/PickerInterfaces.h>
#include <Win32/Windows.h>

#include <cstdlib>

#include "FilterTestSupport.h"
#include "TestFilters.h"

using namespace mftest;

namespace {

// These must agree with the ffmpeg command in the test: 96x64 pictures, 10 a second for 2 seconds,
// giving 20.
constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr int kFrames = 20;

// Keeps only the length and times of each audio block, not the sound. It has no lock, so the test
// reads it after the graph has stopped.
class BlockCollector : public CUnknown, public IAudioPickerCallback {
 public:
  BlockCollector() : CUnknown(L"Block collector", nullptr) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IAudioPickerCallback) return GetInterface(static_cast<IAudioPickerCallback*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP OnAudioSamples(LONG length, BYTE*, REFERENCE_TIME start, REFERENCE_TIME stop) override {
    lengths.push_back(length);
    starts.push_back(start);
    stops.push_back(stop);
    return S_OK;
  }
  STDMETHODIMP FlushAudio() override { return S_OK; }
  STDMETHODIMP OnEndOfStream() override { return S_OK; }
  std::vector<LONG> lengths;
  std::vector<REFERENCE_TIME> starts, stops;
};

// Mean absolute difference of the picture (BGRA rows, top first) to ffmpeg's frame.
double Difference(const BYTE* bgra, LONG pitch, const unsigned char* reference, bool flipped) {
  double sum = 0;
  for (int y = 0; y < kHeight; ++y) {
    // With flipped set, the picture's rows are read from the bottom up while the reference still
    // runs from the top.
    const BYTE* row = bgra + (flipped ? kHeight - 1 - y : y) * pitch;
    for (int x = 0; x < kWidth * 4; ++x) {
      // Skips the alpha byte, which is why the sum is divided by three values per pixel.
      if (x % 4 == 3) continue;
      sum += std::abs(static_cast<int>(row[x]) - static_cast<int>(reference[y * kWidth * 4 + x]));
    }
  }
  return sum / (kWidth * kHeight * 3);
}

}  // namespace

TEST(ClipPlayback, PicturesAndSoundReachThePickers) {
  ScratchDir dir;
  const std::string clip = dir.Path("clip.mp4");
  int status = 0;
  RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=10:duration=2 -f lavfi -i "
             "sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:v libx264 -pix_fmt yuv420p -c:a aac '" +
                 clip + "'",
             &status);
  ASSERT_EQ(status, 0);
  // The reference is ffmpeg's own decoding of the finished clip, so losses from compressing it do
  // not count as differences.
  RunCommand("ffmpeg -v error -y -i '" + clip + "' -f rawvideo -pix_fmt bgra '" + dir.Path("frames.bgra") + "'",
             &status);
  ASSERT_EQ(status, 0);
  const std::vector<unsigned char> reference = ReadFile(dir.Path("frames.bgra"));
  // 96 * 64 * 4 * 20 = 491520 bytes. The comparison loop indexes into this buffer by frame number
  // and relies on that size.
  ASSERT_EQ(reference.size(), static_cast<size_t>(kFrames * kWidth * kHeight * 4));

  Graph graph;
  graph.NoClock();
  IBaseFilter* source = nullptr;
  ASSERT_EQ(graph.builder->AddSourceFilter(Wide(clip).c_str(), L"Clip", &source), S_OK);
  IBaseFilter* videoPicker = graph.Add(CLSID_Direct3DVideoPicker, L"Video picker");
  IBaseFilter* audioPicker = graph.Add(CLSID_AudioPickerFilter, L"Audio picker");
  auto* sink = new CAnySink();
  IBaseFilter* sinkFilter = nullptr;
  sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinkFilter));
  graph.builder->AddFilter(sinkFilter, L"Sink");

  // Each output of the source goes to the picker that takes it.
  for (int i = 0; i < 2; ++i) {
    // Relies on FindPin passing over connected pins, so that the second round gets the source's
    // other output.
    IPin* out = FindPin(source, PINDIR_OUTPUT);
    ASSERT_NE(out, nullptr);
    IPin* videoIn = FindPin(videoPicker, PINDIR_INPUT);
    IPin* audioIn = FindPin(audioPicker, PINDIR_INPUT);
    // Connect, unlike ConnectDirect, may put further filters such as decoders in between. An
    // output that cannot reach the video picker has to fit the audio picker, in whichever order
    // the source lists them.
    if (!videoIn || graph.builder->Connect(out, videoIn) != S_OK) {
      ASSERT_NE(audioIn, nullptr);
      ASSERT_EQ(graph.builder->Connect(out, audioIn), S_OK);
    }
    if (videoIn) videoIn->Release();
    if (audioIn) audioIn->Release();
    out->Release();
  }
  IPin* pickerOut = FindPin(audioPicker, PINDIR_OUTPUT);
  IPin* sinkIn = FindPin(sinkFilter, PINDIR_INPUT);
  ASSERT_EQ(graph.builder->ConnectDirect(pickerOut, sinkIn, nullptr), S_OK);
  pickerOut->Release();
  sinkIn->Release();

  auto* collector = new BlockCollector();
  collector->NonDelegatingAddRef();
  IAudioPicker* audio = nullptr;
  audioPicker->QueryInterface(IID_IAudioPicker, reinterpret_cast<void**>(&audio));
  audio->SetCallback(collector);
  IExternalSync* sync = nullptr;
  videoPicker->QueryInterface(IID_IExternalSync, reinterpret_cast<void**>(&sync));
  sync->SetSyncFlags(2);
  IDirect3DVideoPicker* picker = nullptr;
  videoPicker->QueryInterface(IID_IDirect3DVideoPicker, reinterpret_cast<void**>(&picker));
  IDirect3DProvider* provider = nullptr;
  videoPicker->QueryInterface(IID_IDirect3DProvider, reinterpret_cast<void**>(&provider));
  IDirect3DSurface9* target = nullptr;
  // A surface in system memory can be locked for reading, and A8R8G8B8 lies in memory as B, G, R,
  // A, the byte order of the reference.
  ASSERT_EQ(provider->CreateOffscreenSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &target), S_OK);

  ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
  int frames = 0;
  // If the end never shows, the loop gives up after 30 seconds and the frame count below reports
  // the failure.
  const DWORD deadline = GetTickCount() + 30000;
  while (GetTickCount() < deadline) {
    REFERENCE_TIME start, stop;
    if (picker->GetFrame(target, &start, &stop) != S_OK) {
      // No picture right now is not yet the end: only S_FALSE from HasFrame finishes the loop,
      // anything else means try again shortly.
      if (picker->HasFrame() == S_FALSE) break;
      Sleep(5);
      continue;
    }
    // Surplus pictures have no reference data, so they are only counted and then fail the
    // comparison with kFrames.
    if (frames < kFrames) {
      D3DLOCKED_RECT rect;
      target->LockRect(&rect, nullptr, D3DLOCK_READONLY);
      const unsigned char* expected = &reference[static_cast<size_t>(frames) * kWidth * kHeight * 4];
      const double upright = Difference(static_cast<const BYTE*>(rect.pBits), rect.Pitch, expected, false);
      const double flipped = Difference(static_cast<const BYTE*>(rect.pBits), rect.Pitch, expected, true);
      target->UnlockRect();
      EXPECT_LT(upright, 6.0) << "frame " << frames;
      // The upright match must be at least four times closer than the upside-down one, which
      // catches a wrong row order that the limit alone might let through.
      EXPECT_LT(upright * 4, flipped) << "frame " << frames;
    }
    ++frames;
  }
  EXPECT_EQ(frames, kFrames);
  // Stopped before the collector is read, so that no streaming thread is still adding blocks.
  graph.control->Stop();

  // Blocks of a tenth of a second with contiguous times; only the tail may be shorter.
  ASSERT_GE(collector->lengths.size(), 15u);
  // Leaves out the last block, which holds whatever sound remains. Full blocks are 0.1 s, 17640
  // bytes, so two seconds make about 20 of them.
  for (size_t i = 0; i + 1 < collector->lengths.size(); ++i) EXPECT_EQ(collector->lengths[i], 17640) << i;
  for (size_t i = 1; i < collector->starts.size(); ++i) EXPECT_EQ(collector->starts[i], collector->stops[i - 1]) << i;

  // The picker lets go of the collector before the test drops its own reference.
  audio->SetCallback(nullptr);
  collector->NonDelegatingRelease();
  // The pointers have different interface types, so the list names IUnknown, their common base,
  // explicitly.
  for (IUnknown* p : std::initializer_list<IUnknown*>{target, provider, picker, sync, audio}) p->Release();
  for (IBaseFilter* f : {source, videoPicker, audioPicker, sinkFilter}) f->Release();
}
