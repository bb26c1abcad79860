// Paths between the wide text of the interfaces and the UTF-8 of the file system.
#pragma once

#include <Win32/WinTypes.h>

#include <string>

namespace mcshell {

std::string ToUtf8(const std::wstring& text);
std::wstring ToWide(const std::string& text);

}  // namespace mcshell
