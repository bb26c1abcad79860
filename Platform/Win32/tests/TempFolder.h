// A temporary folder for one test, removed with everything in it.
#pragma once

#include <Win32/WinTypes.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mc-win32-XXXXXX").string();
    path_ = mkdtemp(&pattern[0]) ? pattern : "";
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::wstring Wide() const { return std::wstring(path_.begin(), path_.end()); }
  // A wide path inside the folder (ASCII names).
  std::wstring operator/(const std::wstring& name) const { return Wide() + L"/" + name; }

 private:
  std::string path_;
};
