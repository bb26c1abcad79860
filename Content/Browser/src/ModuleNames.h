// The names by which the browser finds its libraries and the program files beside it. Program files
// carry no ".exe" here: the one place that maps the names the browser looks for.
#pragma once

#include <Win32/Windows.h>

inline constexpr const wchar_t* kSamplesLibrary = L"MCSamples.dll";
inline constexpr const wchar_t* kConfigLibrary = L"MCConfig.dll";
// The main program, whose version block tells the installed version.
inline constexpr const wchar_t* kMainProgramFile = L"Mattecraft";
