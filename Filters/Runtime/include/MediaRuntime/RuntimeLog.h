// The media runtime's way into the system's log call.
#pragma once

#include <Win32/Windows.h>

namespace MediaRuntime {

// Writes an error message through the global log (when the program carries one).
void LogError(LPCSTR function, LONG line, LPCSTR file, LPCSTR text, HRESULT hr);
// Writes a warning the same way.
void LogWarning(LPCSTR function, LONG line, LPCSTR file, LPCSTR text, HRESULT hr);

}  // namespace MediaRuntime

#define MC_RUNTIME_LOG_ERROR(function, text, hr) MediaRuntime::LogError(function, __LINE__, __FILE__, text, hr)
#define MC_RUNTIME_LOG_WARNING(function, text, hr) MediaRuntime::LogWarning(function, __LINE__, __FILE__, text, hr)
