// Runtime state shared by the COM source files.
#pragma once

#include <Win32/WinTypes.h>

#include <string>

namespace mc::com {

// True when the calling thread has called CoInitialize(Ex) and not yet undone it.
bool ThreadInitialized();

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

}  // namespace mc::com
