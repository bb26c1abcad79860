// Model files from outside, instanced twice by a scene as the loader does for model nodes.
#include "FuzzSupport.h"
#include "OgreFuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = fuzz::ScratchFolder();
  static const std::string scene =
      "<scene><nodes>"
      "<node name=\"A\" modelFile=\"input.model\"><position x=\"1\" y=\"0\" z=\"0\"/></node>"
      "<node name=\"B\" modelName=\"input.model\"/>"
      "</nodes></scene>";
  static bool written = false;
  if (!written) {
    fuzz::WriteFile(folder + "/models.scene", scene.data(), scene.size());
    written = true;
  }
  fuzz::WriteFile(folder + "/input.model", data, size);
  fuzz::LoadScene(folder + "/models.scene");
  return 0;
}
