// Points the registry at a fresh temporary folder for the life of a test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace mc::test {

class TempRegistry {
 public:
  TempRegistry() {
    // mkdtemp replaces the X characters in place, so it needs a writable string of our own.
    std::string pattern = (std::filesystem::temp_directory_path() / "mcreg.XXXXXX").string();
    folder_ = mkdtemp(&pattern[0]) ? pattern : std::string();
    if (const char* old = std::getenv("MC_REGISTRY_DIR")) {
      hadOld_ = true;
      // Copied before setenv runs, which may invalidate the pointer from getenv.
      old_ = old;
    }
    setenv("MC_REGISTRY_DIR", folder_.c_str(), 1);
  }
  ~TempRegistry() {
    if (hadOld_) setenv("MC_REGISTRY_DIR", old_.c_str(), 1);
    else unsetenv("MC_REGISTRY_DIR");
    // The error_code overload reports a failed removal without throwing, which would end the
    // program from a destructor.
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace mc::test
