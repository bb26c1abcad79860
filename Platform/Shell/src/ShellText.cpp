/*
 * Converts text between wide strings and UTF-8 and takes paths apart. Both conversions call the
 * Win32 function twice, first to measure and then to fill, and give an empty string when measuring
 * fails. The path splitters look for '/' only, so a path with backslashes has to go through
 * NativePath first.
 */
#include "ShellText.h"

#include <Win32/StringApi.h>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  // The explicit length leaves the terminator out of the count, so n is exactly the size of the
  // result.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::wstring NativePath(LPCWSTR path) {
  std::wstring out = path ? path : L"";
  for (auto& c : out)
    if (c == L'\\') c = L'/';
  return out;
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L'/');
  if (slash == std::wstring::npos) return L"";
  // For "/name" the cut below would give an empty string, which means no folder.
  if (slash == 0) return L"/";
  return path.substr(0, slash);
}

std::wstring NameOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool IsFolder(const std::wstring& path) {
  struct stat st;
  return !path.empty() && stat(ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::wstring& path) {
  struct stat st;
  // Whatever exists and is not a folder counts, devices included.
  return !path.empty() && stat(ToUtf8(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::wstring CurrentFolder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? FromUtf8(buffer) : L"/";
}

}  // namespace shell
