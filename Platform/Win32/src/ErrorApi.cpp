/*
 * Reads and writes the last error code kept in ThreadSelf.
 */
#include <Win32/WinError.h>

#include "ThreadSelf.h"

using mc::win32::ThreadSelf;

DWORD GetLastError() { return ThreadSelf::Get().lastError; }

void SetLastError(DWORD error) { ThreadSelf::Get().lastError = error; }
