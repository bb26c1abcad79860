// Lexical path work shared by the file and path functions. Both '/' and '\\' separate; results use '/'.
#pragma once

#include <Win32/WinTypes.h>

#include <string>

namespace mc::win32 {

inline bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }
// Removes "." parts, resolves ".." against the part before it (never above the root) and folds
// repeated separators; a trailing separator is kept.
std::wstring CanonicalPath(const std::wstring& path);
// Copies text into a caller buffer with the usual size rules: the length without the terminator when it
// fits, otherwise the size needed including it (and the buffer untouched).
DWORD CopyToBuffer(const std::wstring& text, DWORD size, LPWSTR buffer);

}  // namespace mc::win32
