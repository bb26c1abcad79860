// What the fuzz harnesses share: a private scratch folder, file writing, text conversion and checks
// that stop the run when an invariant fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A folder of this process's own (on a memory file system where there is one), removed at exit.
const std::string& ScratchFolder();
// Replaces the file with the bytes (written beside it, then renamed over it).
void WriteFile(const std::string& path, const void* data, size_t size);
// UTF-8 to wide text, as the platform converts it.
std::wstring Widen(const uint8_t* data, size_t size);
std::wstring Widen(const std::string& text);
// Reports the failed invariant and aborts, which the fuzzer records as a crash.
[[noreturn]] void Fail(const char* what, const char* file, int line);

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) ::fuzz::Fail(#condition, __FILE__, __LINE__); \
  } while (0)
