// Frames per second of the renderer at 1280x720: the preview alone, the preview with the output
// texture of a running preview or recording, the preview with one 720p source, and a synchronised
// recording into MP4 of that source at 25 fps, each frame read back once; the sample set with one keyed
// 720p source playing (preview and output texture); and the cost of a cycle that rests (nothing playing,
// nothing changed). Prints the ratio to 25 fps and the process's CPU milliseconds per frame.
// Run under an X server (Xvfb with LIBGL_ALWAYS_SOFTWARE=1 measures llvmpipe).
#include <Capturing/CBaseFileWritterGraph.h>
#include <DirectShow/FilterGraph.h>
#include <Rendering/ChromaKeyVideoStream.h>
#include <Rendering/Rendering.h>
#include <Rendering/RenderingThread.h>
#include <Rendering/VideoTextureStream.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

const int kFrames = 100;

void Write(const std::string& path, const char* text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A 25 fps source that has a new 1280x720 picture for every frame.
class BenchStream : public CVideoTextureStream {
 public:
  explicit BenchStream(IDirect3DProvider* provider) : CVideoTextureStream(provider, "bench", "Lit") {
    m_sourceFrameDuration = 400000;
  }
  void UpdateTexture() override {
    if (IDirect3DSurface9* surface = TakeFreeSurface(false)) {
      D3DLOCKED_RECT rect;
      if (SUCCEEDED(surface->LockRect(&rect, nullptr, 0))) {
        for (int y = 0; y < m_height; ++y) {
          auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(rect.pBits) + y * rect.Pitch);
          for (int x = 0; x < m_width; ++x) row[x] = 0xFF000000u | DWORD((x + m_count) & 0xFF) << 8 | DWORD(y & 0xFF);
        }
        surface->UnlockRect();
      }
      Picture picture;
      picture.surface = surface;
      picture.start = m_count++ * m_sourceFrameDuration;
      QueuePicture(picture);
    }
    CVideoTextureStream::UpdateTexture();
  }

 private:
  int m_count = 0;
};

// The system filters and the filter library in a registry of the bench's own.
bool RegisterFilters(const std::string& folder) {
  setenv("MC_REGISTRY_DIR", folder.c_str(), 1);
  for (const char* library : {MC_SYSFILTERS_LIBRARY, MC_MATTEFILTERS_LIBRARY}) {
    const pid_t pid = fork();
    if (pid == 0) {
      execl(MC_REGSVR, "mcregsvr", "/s", library, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  }
  return SUCCEEDED(CoInitialize(nullptr)) && SUCCEEDED(McRegisterStreamingClasses());
}

// A keyed 25 fps source: a presenter-like block on green, a new 1280x720 picture for every frame.
class KeyedBenchStream : public CChromaKeyVideoStream {
 public:
  KeyedBenchStream(IDirect3DProvider* provider, const char* texture)
      : CChromaKeyVideoStream(provider, "keyed", texture) {
    m_sourceFrameDuration = 400000;
  }
  void UpdateTexture() override {
    if (IDirect3DSurface9* surface = TakeFreeSurface(false)) {
      D3DLOCKED_RECT rect;
      if (SUCCEEDED(surface->LockRect(&rect, nullptr, 0))) {
        const int left = 480 + m_count % 64;
        for (int y = 0; y < m_height; ++y) {
          auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(rect.pBits) + y * rect.Pitch);
          for (int x = 0; x < m_width; ++x)
            row[x] = (x >= left && x < left + 320 && y > 160) ? 0xFFC08060u : 0xFF20D040u;
        }
        surface->UnlockRect();
      }
      Picture picture;
      picture.surface = surface;
      picture.start = m_count++ * m_sourceFrameDuration;
      QueuePicture(picture);
    }
    CChromaKeyVideoStream::UpdateTexture();
  }

 private:
  int m_count = 0;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double g_cpuPerFrame = 0;  // process CPU milliseconds per frame of the last measurement

// Frames per second of full cycles (every cycle told the picture is out of date), or of the cycles as
// they come (resting ones included).
double FramesPerSecond(CRendering& rendering, bool full = true) {
  double seconds = 0, cpu = 0;
  rendering.Invoke([&] {
    rendering.RenderFrame();  // warm-up
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    for (int i = 0; i < kFrames; ++i) {
      if (full) rendering.Redraw();
      rendering.RenderFrame();
    }
    cpu = CpuSeconds() - cpuStart;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  g_cpuPerFrame = cpu * 1000 / kFrames;
  return kFrames / seconds;
}

}  // namespace

int main() {
  if (!std::getenv("MC_OGRE_PLUGIN_DIR")) setenv("MC_OGRE_PLUGIN_DIR", MC_OGRE_PLUGIN_DIR, 1);
  std::string folder = (std::filesystem::temp_directory_path() / "mc-rendering-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  Write(folder + "/bench.material", "material Lit\n{\n  technique\n  {\n    pass\n    {\n      emissive 0.8 0.2 0.1\n    }\n  }\n}\n");
  Write(folder + "/bench.scene", R"(<scene><nodes>
    <node name="CamNode"><position x="0" y="0" z="10"/><camera name="Cam"/></node>
    <node name="Floor"><plane name="Floor" material="Lit" width="8" height="6" movablePlane="false">
      <normal x="0" y="0" z="1"/><upVector x="0" y="1" z="0"/></plane></node>
  </nodes></scene>)");
  int result = 0;
  {
    CRendering rendering(nullptr, nullptr, 0, nullptr);
    rendering.SetSize(1280, 720);
    const std::string scene = folder + "/bench.scene";
    if (!rendering.LoadScene(std::wstring(scene.begin(), scene.end()).c_str())) {
      std::fprintf(stderr, "the scene did not load\n");
      result = 1;
    } else {
      rendering.GetRenderingThread()->Stop();
      const double preview = FramesPerSecond(rendering);
      std::printf("720p preview with read-back:            %7.1f fps (%.2fx real time at 25 fps), CPU %.1f ms/frame\n",
                  preview, preview / 25, g_cpuPerFrame);
      const double resting = FramesPerSecond(rendering, false);
      std::printf("720p preview resting (nothing changed):  %7.1f fps, CPU %.2f ms/cycle\n", resting, g_cpuPerFrame);
      rendering.Start(1);
      rendering.GetRenderingThread()->Stop();
      const double output = FramesPerSecond(rendering);
      std::printf("720p preview and output texture:        %7.1f fps (%.2fx real time at 25 fps), CPU %.1f ms/frame\n",
                  output, output / 25, g_cpuPerFrame);
      rendering.Stop();

      auto* stream = new BenchStream(&rendering);
      HRESULT hr = E_FAIL;
      rendering.Invoke([&] { hr = stream->CreateTextures(1280, 720); });
      rendering.SetMainStream(stream);
      rendering.Start(0);
      rendering.GetRenderingThread()->Stop();
      const double source = FramesPerSecond(rendering);
      std::printf("720p preview with one 720p source:      %7.1f fps (%.2fx real time at 25 fps), CPU %.1f ms/frame%s\n",
                  source, source / 25, g_cpuPerFrame, SUCCEEDED(hr) ? "" : " (no source texture)");
      rendering.Stop();

      // Synchronised ("Auto") recording: every frame is encoded, so the rate is the recording's.
      if (!RegisterFilters(folder)) {
        std::fprintf(stderr, "the filters could not be registered\n");
        result = 1;
      } else {
        rendering.SetFrameRate(0);
        rendering.SetOutputType(4);
        const std::string file = folder + "/bench.mp4";
        rendering.SetOutputFile(std::wstring(file.begin(), file.end()).c_str());
        if (!rendering.Start(1)) {
          std::fprintf(stderr, "the recording did not start\n");
          result = 1;
        } else {
          rendering.GetRenderingThread()->Stop();
          const double recording = FramesPerSecond(rendering);
          std::printf("720p25 recording into MP4, one source:  %7.1f fps (%.2fx real time at 25 fps), CPU %.1f ms/frame\n",
                      recording, recording / 25, g_cpuPerFrame);
          rendering.GetRenderingThread()->Start(TRUE);
          rendering.Stop();
        }
        rendering.SetOutputFile(nullptr);
      }

    }
  }
  // The sample set (two shadow-casting spot lights, textured meshes) with one keyed source playing.
  {
    CRendering rendering(nullptr, nullptr, 0, nullptr);
    rendering.SetSize(1280, 720);
    const std::string studio = MC_SAMPLES "/Studio/Studio.scene";
    if (!rendering.LoadScene(std::wstring(studio.begin(), studio.end()).c_str())) {
      std::fprintf(stderr, "the sample set did not load\n");
      result = 1;
    } else {
      auto* keyed = new KeyedBenchStream(&rendering, "VideoASource");
      HRESULT made = E_FAIL;
      rendering.Invoke([&] { made = keyed->CreateTextures(1280, 720); });
      rendering.SetMainStream(keyed);
      rendering.Start(0);
      rendering.GetRenderingThread()->Stop();
      const double set = FramesPerSecond(rendering);
      std::printf("sample set, one keyed 720p source:      %7.1f fps (%.2fx real time at 25 fps), CPU %.1f ms/frame%s%s\n",
                  set, set / 25, g_cpuPerFrame, SUCCEEDED(made) ? "" : " (no source texture)",
                  keyed->IsAttached() ? "" : " (not keyed)");
      rendering.GetRenderingThread()->Start(TRUE);
      rendering.Stop();
    }
  }
  std::filesystem::remove_all(folder);
  return result;
}
