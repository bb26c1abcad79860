#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fuzz {

namespace {

class Scratch {
 public:
  Scratch() {
    std::error_code error;
    std::string base = std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0
                           ? "/dev/shm"
                           : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/mc-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) Fail("scratch folder", __FILE__, __LINE__);
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

const std::string& ScratchFolder() {
  static Scratch scratch;
  return scratch.Path();
}

void WriteFile(const std::string& path, const void* data, size_t size) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) Fail("write scratch file", __FILE__, __LINE__);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) Fail("rename scratch file", __FILE__, __LINE__);
}

std::wstring Widen(const uint8_t* data, size_t size) {
  std::wstring out;
  out.reserve(size);
  for (size_t i = 0; i < size;) {
    const uint8_t b = data[i];
    const int extra = b < 0x80 ? 0 : (b >= 0xC2 && b < 0xE0) ? 1 : (b >= 0xE0 && b < 0xF0) ? 2 : (b >= 0xF0 && b < 0xF5) ? 3 : -1;
    uint32_t c = extra == 0 ? b : extra > 0 ? (b & (0x3F >> extra)) : 0xFFFD;
    bool ok = extra >= 0;
    for (int k = 1; ok && k <= extra; ++k) {
      if (i + k >= size || (data[i + k] & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (data[i + k] & 0x3F);
    }
    if (ok && (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(L'\xFFFD');
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::wstring Widen(const std::string& text) {
  return Widen(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace fuzz
