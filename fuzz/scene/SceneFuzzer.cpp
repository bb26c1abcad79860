// Scene files from outside, loaded into an engine without a render system.
#include "FuzzSupport.h"
#include "OgreFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchFolder() + "/input.scene";
  fuzz::WriteFile(path, data, size);
  fuzz::LoadScene(path);
  return 0;
}
