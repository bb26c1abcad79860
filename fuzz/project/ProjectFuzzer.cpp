// Project files from outside, read by the renderer, saved again and read back.
//
// Without a display the renderer's engine cannot start, so no scene loads and the run stays with the
// reader itself. With MC_FUZZ_RENDER_SYSTEM=GL (an X server in DISPLAY) a small set lies beside the
// project, and projects that name it load it on the GL render system, so lights, objects and
// animations are read against a real scene: slow, as every load builds the engine afresh.
#include "FuzzSupport.h"
#include "OgreFuzzSupport.h"

#include <Rendering/Rendering.h>

#include <Com/Com.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A renderer without an owner window: errors are answers to bad input, not boxes to show.
class CQuietRendering : public CRendering {
 public:
  CQuietRendering() : CRendering(nullptr, nullptr, 0, nullptr) {}
  LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
  BOOL Post(UINT, WPARAM, LPARAM) override { return TRUE; }

 protected:
  void ShowError(LPCWSTR) override {}
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps every module loaded now (the GL driver among them) in memory for the run. Unloaded between
// inputs, the driver's own globals go unscanned and what they hold reads as leaked.
void PinLoadedModules() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string folder = fuzz::ScratchFolder();
  setenv("MC_REGISTRY_DIR", folder.c_str(), 1);
  CoInitialize(nullptr);
  if (fuzz::WithRenderSystem()) {
    fuzz::WriteMarkerSet(folder, "set");
    // A run whose engine cannot start would test the reader alone: stop it instead.
    const std::string probe = folder + "/probe.set";
    const std::string text = "<Project><Scene><SceneFile RelPath=\"set/marker.scene\"/></Scene></Project>";
    fuzz::WriteFile(probe, text.data(), text.size());
    CQuietRendering rendering;
    FUZZ_CHECK(rendering.Load(fuzz::Widen(probe).c_str()) == S_OK && rendering.IsSceneLoaded());
    PinLoadedModules();
  } else {
    // No X server: a project naming an existing file fails its engine quickly instead of rendering.
    unsetenv("DISPLAY");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = fuzz::ScratchFolder();
  const std::string input = folder + "/input.set", first = folder + "/first.set", second = folder + "/second.set";
  fuzz::WriteFile(input, data, size);

  CQuietRendering reader;
  if (reader.Load(fuzz::Widen(input).c_str()) != S_OK) return 0;
  const bool sceneLoaded = reader.IsSceneLoaded();
  FUZZ_CHECK(reader.SaveProject(fuzz::Widen(first).c_str(), TRUE) == S_OK);
  reader.CloseScene(TRUE);  // one engine at a time

  // What was written reads back, and writes the same again.
  CQuietRendering again;
  FUZZ_CHECK(again.Load(fuzz::Widen(first).c_str()) == S_OK);
  FUZZ_CHECK(again.IsSceneLoaded() == sceneLoaded);
  FUZZ_CHECK(again.SaveProject(fuzz::Widen(second).c_str(), TRUE) == S_OK);
  FUZZ_CHECK(ReadAll(first) == ReadAll(second));
  return 0;
}
