// A temporary folder for one test, removed with everything inside at the end.
#pragma once

#include <string>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return m_path; }
  std::wstring WPath() const { return std::wstring(m_path.begin(), m_path.end()); }

 private:
  std::string m_path;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& data);
bool PathExists(const std::string& path);
std::string Narrow(const std::wstring& text);
