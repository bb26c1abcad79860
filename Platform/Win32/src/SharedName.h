// Names of the POSIX shared-memory objects behind named objects shared with other processes.
#pragma once

#include <Win32/WinTypes.h>

#include <string>

namespace mc::win32 {

// "/mc.<uid>.<kind>.<name>": "Global\" and "Local\" prefixes dropped, bytes outside [A-Za-z0-9._-]
// written as %XX, so that different names never meet.
std::string SharedName(const char* kind, LPCWSTR name);

}  // namespace mc::win32
