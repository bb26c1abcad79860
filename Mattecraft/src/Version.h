// The version block of the running program file, read through the version functions of "version.dll"
// loaded by name; every answer is empty when the library, a function or the block is missing.
#pragma once

#include <Win32/Windows.h>

#include <string>

class CVersion {
 public:
  CVersion();
  virtual ~CVersion();
  CVersion(const CVersion&) = delete;
  CVersion& operator=(const CVersion&) = delete;

  // "Version: <FileVersion> <SpecialBuild>", "Pro" standing in for a missing or empty SpecialBuild.
  std::string ReadVersionText();
  std::string ReadFileVersion();

  static std::string GetVersionText() { return CVersion().ReadVersionText(); }
  static std::string GetFileVersion() { return CVersion().ReadFileVersion(); }

 private:
  // The strings of the block's US-English table; false when the block cannot be read.
  bool ReadStrings(const char* const* names, std::string* values, int count);

  HMODULE m_library;
};
