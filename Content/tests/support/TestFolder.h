// A private folder under /tmp for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <set>
#include <string>

class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  const std::string& Path() const { return m_path; }
  std::wstring WidePath() const;
  // Relative paths of everything below the folder (folders end with '/').
  std::set<std::string> Contents(const std::string& below = std::string()) const;

 private:
  std::string m_path;
};

std::wstring Widen(const std::string& text);
