/*
 * Makes a uniquely named folder for a test, lists what appears in it and deletes it on
 * destruction. A failed mkdtemp leaves the path empty, which the destructor takes as nothing to
 * remove.
 */
#include "TestFolder.h"

#include <cstdlib>
#include <system_error>

TestFolder::TestFolder() {
  char pattern[] = "/tmp/mccontentXXXXXX";
  const char* made = mkdtemp(pattern);
  m_path = made ? made : "";
}

TestFolder::~TestFolder() {
  std::error_code error;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
}

std::wstring TestFolder::WidePath() const { return Widen(m_path); }

std::set<std::string> TestFolder::Contents(const std::string& below) const {
  std::set<std::string> out;
  std::string root = below.empty() ? m_path : m_path + "/" + below;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // The extra 1 drops the slash after root: /tmp/x/a/b under /tmp/x becomes a/b.
    std::string relative = it->path().string().substr(root.size() + 1);
    // is_directory follows links, so a link to a folder needs the second test to be listed without
    // a slash.
    out.insert(it->is_directory() && !it->is_symlink() ? relative + "/" : relative);
  }
  return out;
}

std::wstring Widen(const std::string& text) {
  std::wstring out;
  std::mbstate_t state{};
  const char* p = text.c_str();
  wchar_t w;
  size_t n;
  // Stops at the terminator (0) or at an invalid or incomplete sequence, and returns what was
  // converted so far.
  while ((n = std::mbrtowc(&w, p, 4, &state)) != 0 && n != static_cast<size_t>(-1) && n != static_cast<size_t>(-2)) {
    out += w;
    p += n;
  }
  return out;
}
