// Text helpers of the shell layer: UTF-8 and wide strings, and paths with '\\' read as '/'.
#pragma once

#include <Win32/WinTypes.h>

#include <string>

namespace shell {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);
// A stored path in this system's form: '\\' becomes '/'.
std::wstring NativePath(LPCWSTR path);
// Folder part (no trailing '/', "/" for the root, empty when there is none) and name part of a path.
std::wstring FolderOf(const std::wstring& path);
std::wstring NameOf(const std::wstring& path);
bool IsFolder(const std::wstring& path);
bool IsFile(const std::wstring& path);
// The current folder.
std::wstring CurrentFolder();

}  // namespace shell
