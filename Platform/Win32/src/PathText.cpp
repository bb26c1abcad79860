/*
 * Rewrites paths purely as text, without asking the file system, and hands strings back through
 * caller-supplied buffers.
 */
#include "PathText.h"

#include <cwchar>
#include <vector>

namespace mc::win32 {

std::wstring CanonicalPath(const std::wstring& path) {
  if (path.empty()) return path;
  const bool absolute = IsSeparator(path[0]);
  const bool trailing = path.size() > 1 && IsSeparator(path.back());
  std::vector<std::wstring> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    size_t start = i;
    while (i < path.size() && !IsSeparator(path[i])) ++i;
    std::wstring part = path.substr(start, i - start);
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      // A ".." cancels the name before it, but stays at the front of a relative path: "a/../../b"
      // gives "../b", while "/../b" gives "/b".
      if (!parts.empty() && parts.back() != L"..") parts.pop_back();
      else if (!absolute) parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::wstring out = absolute ? L"/" : L"";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += L'/';
    out += parts[k];
  }
  // Without the check on parts, "//" would come out as "//" instead of "/".
  if (trailing && !parts.empty()) out += L'/';
  return out;
}

DWORD CopyToBuffer(const std::wstring& text, DWORD size, LPWSTR buffer) {
  // An equal size is still too small, because the terminator needs one more place.
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  wmemcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

}  // namespace mc::win32
