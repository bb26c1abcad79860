// The base rendering graph recording into AVI, driven like the renderer drives it: numbered frames
// copied from a render surface and mixed sound delivered from a thread of their own.
#include <Capturing/CBaseRenderingGraph.h>
#include <Capturing/DSFilterWrappers.h>
#include <MediaRuntime/CDirect3DProvider.h>
#include <MediaRuntime/CUnitAllocator.h>
#include <OgreRenderTarget.h>
#include <OgreRoot.h>
#include <User/WinUser.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "TestSupport.h"

using namespace captest;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Sound of one 25 fps frame at 44.1 kHz, 16-bit stereo.
constexpr ULONG kSoundPerFrame = 44100 * 4 / 25;

using CMemoryAllocator = CAllocatorTemplate<CMemoryBuffer, ULONG>;

// Video and sound uncompressed into an AVI file.
class AviRecordingGraph : public CBaseRenderingGraph {
 public:
  // audioCompressor: a compressor class between the sound and the multiplexer, or null.
  AviRecordingGraph(IDirect3DProvider* provider, const std::wstring& path, const CLSID* audioCompressor = nullptr)
      : CBaseRenderingGraph(provider), m_path(path), m_audioCompressorClass(audioCompressor) {}
  ~AviRecordingGraph() override {
    if (m_control) m_control->Stop();
    AviRecordingGraph::FreeGraph();
  }
  HRESULT BuildGraph() override {
    HRESULT hr = DSFilterGraphBase::BuildGraph();
    IPin* video = nullptr;
    IPin* audio = nullptr;
    if (SUCCEEDED(hr)) hr = BuildSource(&video, &audio);
    if (FAILED(hr)) return hr;
    m_mux.reset(new DSAviMuxFilter());
    m_writer.reset(new DSFileWriter());
    m_graph->AddFilter(m_videoSource->GetFilter(), L"Video Source");
    if (m_audioSource) m_graph->AddFilter(m_audioSource->GetFilter(), L"Audio Source");
    m_graph->AddFilter(m_mux->GetFilter(), L"AVI Mux");
    m_graph->AddFilter(m_writer->GetFilter(), L"File Writer");
    hr = m_writer->SetFileName(m_path.c_str());
    if (SUCCEEDED(hr)) hr = Connect(video, m_mux.get());
    if (SUCCEEDED(hr) && audio && m_audioCompressorClass) {
      m_audioCompressor.reset(new DSFilterBase(*m_audioCompressorClass));
      m_graph->AddFilter(m_audioCompressor->GetFilter(), L"Audio Compressor");
      hr = Connect(audio, m_audioCompressor.get());
      IPin* compressed = m_audioCompressor->GetPin(0, PINDIR_OUTPUT);
      if (SUCCEEDED(hr)) hr = Connect(compressed, m_mux.get());
      if (compressed) compressed->Release();
    } else if (SUCCEEDED(hr) && audio) {
      hr = Connect(audio, m_mux.get());
    }
    if (SUCCEEDED(hr)) {
      IPin* out = m_mux->GetPin(0, PINDIR_OUTPUT);
      hr = Connect(out, m_writer.get());
      if (out) out->Release();
    }
    if (video) video->Release();
    if (audio) audio->Release();
    if (SUCCEEDED(hr)) hr = AttachControls();
    if (FAILED(hr)) FreeGraph();
    return hr;
  }
  HRESULT FreeGraph() override {
    m_mux.reset();
    m_writer.reset();
    m_audioCompressor.reset();
    return CBaseRenderingGraph::FreeGraph();
  }
  bool Stopping() const { return m_stopping; }

 private:
  // Straight to the first free input pin.
  HRESULT Connect(IPin* output, DSFilterBase* to) {
    for (int i = 0;; ++i) {
      IPin* input = to->GetPin(i, PINDIR_INPUT);
      if (!input) return E_FAIL;
      IPin* peer = nullptr;
      const bool free = input->ConnectedTo(&peer) != S_OK;
      if (peer) peer->Release();
      const HRESULT hr = free ? m_graph->ConnectDirect(output, input, nullptr) : E_FAIL;
      input->Release();
      if (free) return hr;
    }
  }
  std::wstring m_path;
  const CLSID* m_audioCompressorClass;
  std::unique_ptr<DSFilterBase> m_audioCompressor;
  std::unique_ptr<DSFilterBase> m_mux;
  std::unique_ptr<DSFileWritterBase> m_writer;
};

// The grey level that names a frame: 40 frames fit between black and white.
int GreyOfFrame(int frame) { return 20 + frame * 5; }

// Plays the renderer: numbered frames into the graph, with their sound, until told to stop.
class Renderer {
 public:
  Renderer(CBaseRenderingGraph& graph, IDirect3DProvider* provider, DWORD periodMs)
      : m_graph(graph), m_sound(kSoundPerFrame), m_period(periodMs) {
    provider->CreateOffscreenSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &m_target);
    m_sound.Commit(8);
  }
  ~Renderer() {
    Join();
    if (m_target) m_target->Release();
    m_sound.Decommit();
  }
  void Start(int frames) {
    m_thread = std::thread([this, frames] {
      for (int i = 0; i < frames && !m_quit; ++i) {
        Paint(GreyOfFrame(i));
        m_graph.CopyRenderTarget(m_target);
        CMemoryBuffer* unit = nullptr;
        if (m_sound.GetFreeUnit(&unit, TRUE)) {
          std::vector<BYTE> bytes(kSoundPerFrame, static_cast<BYTE>(i));
          unit->Append(kSoundPerFrame, bytes.data());
          soundBytes += kSoundPerFrame;
          m_graph.DeliverAudio(unit);
        }
        ++rendered;
        if (m_period) Sleep(m_period);
      }
    });
  }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }
  void Quit() { m_quit = true; }
  std::atomic<int> rendered{0};
  std::atomic<long long> soundBytes{0};

 private:
  void Paint(int grey) {
    D3DLOCKED_RECT rect;
    if (FAILED(m_target->LockRect(&rect, nullptr, 0))) return;
    for (int y = 0; y < kHeight; ++y) {
      auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(rect.pBits) + y * rect.Pitch);
      for (int x = 0; x < kWidth; ++x) row[x] = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
    }
    m_target->UnlockRect();
  }
  CBaseRenderingGraph& m_graph;
  IDirect3DSurface9* m_target = nullptr;
  CMemoryAllocator m_sound;
  DWORD m_period;
  std::thread m_thread;
  std::atomic<bool> m_quit{false};
};

// The frame numbers of the recorded pictures, read back by ffmpeg (mean grey of each picture).
std::vector<int> RecordedFrames(const std::string& path) {
  int status = 0;
  const std::string out = RunCommand("ffmpeg -v error -nostdin -i '" + path +
                                         "' -map 0:v -f rawvideo -pix_fmt gray - | od -An -tu1 -v -w" +
                                         std::to_string(kWidth * kHeight),
                                     &status);
  std::vector<int> frames;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream values(line);
    long sum = 0, count = 0, value = 0;
    while (values >> value) {
      sum += value;
      ++count;
    }
    if (count == 0) continue;
    const double grey = static_cast<double>(sum) / count;
    frames.push_back(static_cast<int>((grey - 20) / 5 + 0.5));
  }
  return frames;
}

long long RecordedSoundBytes(const std::string& path) {
  const std::string sound = path + ".pcm";
  if (!Ffmpeg("-i '" + path + "' -map 0:a -f s16le", sound)) return -1;
  return static_cast<long long>(ReadFile(sound).size());
}

class RenderingGraphTest : public ::testing::Test {
 protected:
  ScratchDir m_dir;
  std::unique_ptr<CDirect3DProvider> m_provider{new CDirect3DProvider(nullptr)};
};

}  // namespace

TEST_F(RenderingGraphTest, SynchronisedRecordingKeepsEveryFrameAndAllTheSound) {
  const std::string path = m_dir.Path("synchronised.avi");
  AviRecordingGraph graph(m_provider.get(), Wide(path));
  graph.SetSize(kWidth, kHeight);
  graph.SetFrameRate(25);
  graph.SetExternalSync(2);
  ASSERT_EQ(graph.Start(), S_OK);
  constexpr int kRendered = 30;
  Renderer renderer(graph, m_provider.get(), 0);
  renderer.Start(kRendered);
  renderer.Join();
  EXPECT_EQ(graph.Stop(), S_OK);

  // The first frame after the build is dropped; every later one is there, in order.
  const std::vector<int> frames = RecordedFrames(path);
  ASSERT_EQ(frames.size(), static_cast<size_t>(kRendered - 1));
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], static_cast<int>(i) + 1) << i;
  EXPECT_EQ(RecordedSoundBytes(path), renderer.soundBytes.load());
}

TEST_F(RenderingGraphTest, FixedRateRecordingGoesOnWhileFramesComeAndRepeatsTheLastOne) {
  const std::string path = m_dir.Path("fixed.avi");
  AviRecordingGraph graph(m_provider.get(), Wide(path));
  graph.SetSize(kWidth, kHeight);
  graph.SetFrameRate(25);
  ASSERT_EQ(graph.Start(), S_OK);
  constexpr int kRendered = 38;
  // Rendering at half the output rate: pictures are handed over again rather than the stream ending.
  Renderer renderer(graph, m_provider.get(), 80);
  renderer.Start(kRendered);
  renderer.Join();
  EXPECT_TRUE(graph.IsActive());
  EXPECT_EQ(graph.Stop(), S_OK);

  const std::vector<int> frames = RecordedFrames(path);
  // About two output frames a rendered one, from the second rendered frame to the last.
  ASSERT_GE(frames.size(), static_cast<size_t>(kRendered));
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_GE(frames[i], frames[i - 1]) << i;
  EXPECT_EQ(frames.front(), 1);
  EXPECT_EQ(frames.back(), kRendered - 1);
  EXPECT_EQ(RecordedSoundBytes(path), renderer.soundBytes.load());
}

TEST_F(RenderingGraphTest, StopLetsAnEncoderHandOverWhatItHolds) {
  // {6E2B3A40-7C1D-4F0E-9A21-5D3C8B7E1F04}: the system's MPEG Layer-3 compressor, which holds a frame's
  // worth of sound until the end of the stream.
  constexpr GUID kMp3Compressor = {0x6E2B3A40, 0x7C1D, 0x4F0E, {0x9A, 0x21, 0x5D, 0x3C, 0x8B, 0x7E, 0x1F, 0x04}};
  const std::string path = m_dir.Path("encoded.avi");
  AviRecordingGraph graph(m_provider.get(), Wide(path), &kMp3Compressor);
  graph.SetSize(kWidth, kHeight);
  graph.SetFrameRate(25);
  graph.SetExternalSync(2);
  ASSERT_EQ(graph.Start(), S_OK);
  Renderer renderer(graph, m_provider.get(), 0);
  renderer.Start(12);
  renderer.Join();
  EXPECT_EQ(graph.Stop(), S_OK);
  EXPECT_EQ(RecordedFrames(path).size(), 11u);
  // The decoded sound is at least what was delivered: the encoder's tail reached the file.
  EXPECT_GE(RecordedSoundBytes(path), renderer.soundBytes.load());
}

TEST_F(RenderingGraphTest, AnOverrunLosesOneFrameAndAnEmptyQueueRepeatsTheLast) {
  AviRecordingGraph graph(m_provider.get(), Wide(m_dir.Path("overrun.avi")));
  graph.SetSize(kWidth, kHeight);
  // Built, not running: the test takes the frames itself.
  ASSERT_EQ(graph.BuildGraph(), S_OK);
  IDirect3DSurface9* source = nullptr;
  IDirect3DSurface9* taken = nullptr;
  ASSERT_EQ(m_provider->CreateOffscreenSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &source), S_OK);
  ASSERT_EQ(m_provider->CreateOffscreenSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &taken), S_OK);
  auto render = [&](int frame) {
    D3DLOCKED_RECT rect;
    source->LockRect(&rect, nullptr, 0);
    *static_cast<DWORD*>(rect.pBits) = static_cast<DWORD>(frame);
    source->UnlockRect();
    graph.CopyRenderTarget(source);
  };
  auto take = [&]() -> int {
    if (graph.FillSurface(taken) != S_OK) return -1;
    D3DLOCKED_RECT rect;
    taken->LockRect(&rect, nullptr, D3DLOCK_READONLY);
    const int frame = static_cast<int>(*static_cast<DWORD*>(rect.pBits));
    taken->UnlockRect();
    return frame;
  };
  // Frame 0 is the first after the build and never queued; three frames fill the queue.
  for (int frame = 0; frame <= 3; ++frame) render(frame);
  EXPECT_EQ(take(), 1);
  // Frame 4 takes the last free surface; frame 5 finds none and takes the oldest queued frame's.
  render(4);
  render(5);
  EXPECT_EQ(take(), 3);
  EXPECT_EQ(take(), 4);
  EXPECT_EQ(take(), 5);
  // Nothing new: the last frame is handed over again.
  EXPECT_EQ(take(), 5);
  source->Release();
  taken->Release();
}

namespace {

// A render target whose read-back gives a picture grey in its top half and black below.
class PaintedTarget : public Ogre::RenderTarget {
 public:
  PaintedTarget(Ogre::uint32 width, Ogre::uint32 height) {
    mWidth = width;
    mHeight = height;
    mName = "RttTex";
  }
  void copyContentsToMemory(const Ogre::Box& src, const Ogre::PixelBox& dst, FrameBuffer) override {
    ASSERT_EQ(dst.format, Ogre::PF_A8R8G8B8);
    ASSERT_EQ(src.getWidth(), mWidth);
    for (Ogre::uint32 y = 0; y < mHeight; ++y) {
      auto* row = reinterpret_cast<Ogre::uint32*>(dst.data) + y * dst.rowPitch;
      const Ogre::uint32 value = y < mHeight / 2 ? 0xFF000000u | grey * 0x010101u : 0xFF000000u;
      for (Ogre::uint32 x = 0; x < mWidth; ++x) row[x] = value;
    }
  }
  bool requiresTextureFlipping() const override { return false; }
  Ogre::uint32 grey = 0;
};

}  // namespace

TEST_F(RenderingGraphTest, RenderTargetsOfAnySizeAreReadUpright) {
  Ogre::Root root("", "", "");
  AviRecordingGraph graph(m_provider.get(), Wide(m_dir.Path("listener.avi")));
  graph.SetSize(kWidth, kHeight);
  ASSERT_EQ(graph.BuildGraph(), S_OK);
  PaintedTarget same(kWidth, kHeight), larger(kWidth * 2, kHeight * 2);
  Ogre::RenderTargetEvent event;
  event.source = &same;
  for (Ogre::uint32 grey : {10u, 100u}) {
    same.grey = grey;
    graph.postRenderTargetUpdate(event);
  }
  larger.grey = 200;
  event.source = &larger;
  graph.postRenderTargetUpdate(event);
  IDirect3DSurface9* taken = nullptr;
  ASSERT_EQ(m_provider->CreateOffscreenSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &taken), S_OK);
  // The first frame after the build is dropped; the others come out upright at the output size.
  for (DWORD grey : {100u, 200u}) {
    ASSERT_EQ(graph.FillSurface(taken), S_OK);
    D3DLOCKED_RECT rect;
    taken->LockRect(&rect, nullptr, D3DLOCK_READONLY);
    const auto* top = static_cast<const DWORD*>(rect.pBits);
    const auto* bottom = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(rect.pBits) + (kHeight - 1) * rect.Pitch);
    EXPECT_EQ(top[kWidth / 2] & 0xFF, grey);
    EXPECT_EQ(bottom[kWidth / 2] & 0xFF, 0u);
    taken->UnlockRect();
  }
  taken->Release();
}

TEST_F(RenderingGraphTest, AudioDataKeepsWhatDidNotFit) {
  AviRecordingGraph graph(m_provider.get(), Wide(m_dir.Path("unused.avi")));
  CMemoryAllocator pool(1000);
  pool.Commit(3);
  std::vector<BYTE> delivered;
  for (int b = 0; b < 3; ++b) {
    CMemoryBuffer* unit = nullptr;
    ASSERT_TRUE(pool.GetFreeUnit(&unit, FALSE));
    std::vector<BYTE> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(b * 7 + i);
    unit->Append(static_cast<ULONG>(bytes.size()), bytes.data());
    delivered.insert(delivered.end(), bytes.begin(), bytes.end());
    graph.DeliverAudio(unit);
  }
  std::vector<BYTE> read;
  BYTE chunk[300];
  while (read.size() < delivered.size()) {
    BYTE* buffer = chunk;
    LONG size = sizeof(chunk);
    ASSERT_EQ(graph.GetAudioData(&buffer, &size), S_OK);
    ASSERT_GT(size, 0);
    read.insert(read.end(), chunk, chunk + size);
  }
  EXPECT_EQ(read, delivered);
}

TEST_F(RenderingGraphTest, FreeingTheGraphGivesQueuedSoundBackToItsPool) {
  AviRecordingGraph graph(m_provider.get(), Wide(m_dir.Path("unused.avi")));
  CMemoryAllocator pool(1000);
  pool.Commit(3);  // four units
  for (int b = 0; b < 3; ++b) {
    CMemoryBuffer* unit = nullptr;
    ASSERT_TRUE(pool.GetFreeUnit(&unit, FALSE));
    unit->Append(10, reinterpret_cast<const BYTE*>("0123456789"));
    graph.DeliverAudio(unit);
  }
  // Part of the first unit read: the rest stays pending in the graph.
  BYTE chunk[4];
  BYTE* buffer = chunk;
  LONG size = sizeof(chunk);
  ASSERT_EQ(graph.GetAudioData(&buffer, &size), S_OK);
  graph.FreeGraph();
  // The pool may go now: no unit is left with the graph.
  std::vector<CMemoryBuffer*> units(4);
  for (CMemoryBuffer*& unit : units) ASSERT_TRUE(pool.GetFreeUnit(&unit, FALSE));
  for (CMemoryBuffer* unit : units) unit->Release();
}

namespace {

std::vector<std::pair<WPARAM, LPARAM>> g_errors;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GRAPH_ERROR) g_errors.emplace_back(wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

TEST_F(RenderingGraphTest, AnAbortReachesTheOwnerOfEachGraph) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = L"McRecordingOwner";
  RegisterClassExW(&wc);
  HWND owner = CreateWindowExW(0, L"McRecordingOwner", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  // Two graphs made at once get event windows of their own.
  AviRecordingGraph first(m_provider.get(), Wide(m_dir.Path("first.avi")));
  AviRecordingGraph second(m_provider.get(), Wide(m_dir.Path("second.avi")));
  ASSERT_NE(first.GetEventWindow(), nullptr);
  ASSERT_NE(second.GetEventWindow(), nullptr);
  EXPECT_STRNE(first.GetEventClassName(), second.GetEventClassName());
  g_errors.clear();
  for (AviRecordingGraph* graph : {&first, &second}) {
    graph->SetOwner(owner);
    graph->SetSize(kWidth, kHeight);
    ASSERT_TRUE(SUCCEEDED(graph->Pause()));
    IMediaEventSink* sink = nullptr;
    ASSERT_EQ(graph->GetGraph()->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)), S_OK);
    sink->Notify(EC_ERRORABORT, E_OUTOFMEMORY, 0);
    sink->Release();
  }
  SetTimer(owner, 1, 10000, nullptr);
  MSG msg;
  while (g_errors.size() < 2 && GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_TIMER && msg.hwnd == owner) break;
    DispatchMessageW(&msg);
  }
  KillTimer(owner, 1);
  ASSERT_EQ(g_errors.size(), 2u);
  EXPECT_EQ(static_cast<HRESULT>(g_errors[0].first), E_OUTOFMEMORY);
  EXPECT_EQ(g_errors[0].second, reinterpret_cast<LPARAM>(&first));
  EXPECT_EQ(g_errors[1].second, reinterpret_cast<LPARAM>(&second));
  first.Stop();
  second.Stop();
  DestroyWindow(owner);
}
