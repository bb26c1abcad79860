// Text conversions and places the main window's sources share.
#pragma once

#include <Win32/Windows.h>

#include <string>

// The program's code page to wide text and back; null or empty gives empty.
std::wstring Widen(const char* text);
inline std::wstring Widen(const std::string& text) { return Widen(text.c_str()); }
std::string Narrow(LPCWSTR text);
inline std::string Narrow(const std::wstring& text) { return Narrow(text.c_str()); }

// Drive and directory of the program file, ending in a separator.
std::wstring ProgramFolder();
