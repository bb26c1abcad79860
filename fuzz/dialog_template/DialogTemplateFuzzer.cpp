// Dialog templates from resources: our text form, the in-memory binary form, and the choice between
// the two that resource loading makes.
#include "FuzzSupport.h"

#include "DialogTemplate.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  DialogTemplate fromText;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!DialogTemplate::FromText(text, fromText, error)) FUZZ_CHECK(!error.empty());
  DialogTemplate fromBinary;
  error.clear();
  if (!DialogTemplate::FromBinary(data, size, fromBinary, error)) FUZZ_CHECK(!error.empty());
  DialogTemplate fromResource;
  error.clear();
  if (!DialogTemplate::FromResource(data, size, fromResource, error)) FUZZ_CHECK(!error.empty());
  // The calls that take only an address get the text form with its terminating zero (shorter text is
  // taken for the binary header, as there).
  DialogTemplate fromMemory;
  if (text.size() >= 18 && text.find('\0') == std::string::npos) {
    error.clear();
    DialogTemplate::FromMemory(text.c_str(), fromMemory, error);
  }
  return 0;
}
