/*
 * Gives the harnesses a scratch folder, file replacement, UTF-8 conversion and a fatal check. The
 * folder is made on the first request and removed when the process exits normally. Failures to
 * create the folder or to write or rename a file end in Fail, which aborts, so callers have no
 * error result to test.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <Win32/StringApi.h>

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
  // The block above has closed the stream, so its buffer is flushed before the rename. Both names
  // share a folder, so path switches to the new file in one step.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) Fail("rename scratch file", __FILE__, __LINE__);
}

std::wstring Widen(const uint8_t* data, size_t size) {
  // The conversion takes its length as an int and treats zero as an error, so both cases return
  // empty text.
  if (size == 0 || size > 0x7FFFFFFF) return std::wstring();
  const auto* text = reinterpret_cast<const char*>(data);
  // The first call only measures. With an explicit size no terminator is added and embedded nulls
  // survive: the bytes 41 00 42 give three characters.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0);
  std::wstring out(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), &out[0], length);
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
