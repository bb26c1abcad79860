// Settings files from outside: a file is loaded by the application settings (the preferences, the
// options of every output type and the codec list), saved, and loaded by fresh settings that must save
// the same file again.
#include "ComFuzzSupport.h"
#include "FuzzSupport.h"

#include <Settings/AppSettings.h>

#include <fstream>
#include <iterator>
#include <cstdlib>
#include <string>

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartComWithOwnRegistry(fuzz::ScratchFolder());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::ScratchFolder() + "/input.settings";
  const std::string saved = fuzz::ScratchFolder() + "/saved.settings";
  const std::string again = fuzz::ScratchFolder() + "/again.settings";
  fuzz::WriteFile(input, data, size);

  CAppSettings first;
  const HRESULT loaded = first.Load(fuzz::Widen(input).c_str());
  if (loaded != S_OK) {
    // Malformed, or a root of another name: nothing read.
    FUZZ_CHECK(loaded == S_FALSE || loaded == E_INVALIDARG);
    return 0;
  }
  FUZZ_CHECK(first.OutputWidth > 0 && first.OutputWidth <= CAppSettings::kMaxOutputSize);
  FUZZ_CHECK(first.OutputHeight > 0 && first.OutputHeight <= CAppSettings::kMaxOutputSize);
  FUZZ_CHECK(first.Save(fuzz::Widen(saved).c_str()) == S_OK);

  CAppSettings second;
  FUZZ_CHECK(second.Load(fuzz::Widen(saved).c_str()) == S_OK);
  FUZZ_CHECK(second.Save(fuzz::Widen(again).c_str()) == S_OK);
  FUZZ_CHECK(ReadAll(again) == ReadAll(saved));
  return 0;
}
