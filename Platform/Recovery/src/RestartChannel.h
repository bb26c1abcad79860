// The pipe to the restart supervisor. Messages: 'R' flags(4) length(4) command line (UTF-8),
// 'U' (unregistered), 'C' (crashed; the only one written from a signal handler).
#pragma once

#include <Win32/WinTypes.h>

#include <string>

// Starts the supervisor once; false when it cannot be started.
bool EnsureSupervisor();
bool SendRegistration(DWORD flags, const std::string& commandLine);
bool SendUnregistration();
// Installs the fatal-signal handlers that report a crash (once).
void InstallCrashHandlers();
