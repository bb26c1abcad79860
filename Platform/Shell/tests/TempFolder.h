// A temporary folder for one test, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six X's in place with a unique ending and creates the folder, so it
    // needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "mc_shell_XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made ? made : "";
  }
  ~TempFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::wstring WidePath() const { return std::filesystem::path(path_).wstring(); }
  std::string Write(const std::string& name, const std::string& text, bool executable = false) const {
    std::string file = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is written
    // before the path is returned and the file may be run.
    std::ofstream(file) << text;
    if (executable)
      std::filesystem::permissions(file, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    return file;
  }

 private:
  std::string path_;
};
