/*
 * Creates and removes a test's temporary folder, and reads, writes and checks files for the tests.
 */
#include "TempFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mc-recovery-XXXXXX").string();
  if (mkdtemp(&pattern[0]) != nullptr) m_path = pattern;
}

TempFolder::~TempFolder() {
  // With an error code remove_all does not throw on a failed removal, which must not happen in a
  // destructor.
  std::error_code error;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

bool PathExists(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself, so a dangling link exists.
  return lstat(path.c_str(), &st) == 0;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
