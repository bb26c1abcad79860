// Frames per second of the renderer at 1280x720: the preview alone, and the preview with the output
// texture of a running preview or recording, each frame read back once. Prints the ratio to 25 fps.
// Run under an X server (Xvfb with LIBGL_ALWAYS_SOFTWARE=1 measures llvmpipe).
#include <Rendering/Rendering.h>
#include <Rendering/RenderingThread.h>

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

double FramesPerSecond(CRendering& rendering) {
  double seconds = 0;
  rendering.Invoke([&] {
    rendering.RenderFrame();  // warm-up
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) rendering.RenderFrame();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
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
      std::printf("720p preview with read-back:            %7.1f fps (%.2fx real time at 25 fps)\n", preview,
                  preview / 25);
      rendering.Start(1);
      rendering.GetRenderingThread()->Stop();
      const double output = FramesPerSecond(rendering);
      std::printf("720p preview and output texture:        %7.1f fps (%.2fx real time at 25 fps)\n", output,
                  output / 25);
      rendering.Stop();
    }
  }
  std::filesystem::remove_all(folder);
  return result;
}
