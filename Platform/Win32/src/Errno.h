// System error numbers as Win32 error codes.
#pragma once

#include <Win32/WinTypes.h>

namespace mc::win32 {

DWORD ErrnoToWin32(int error);
// Sets the last error from errno and returns FALSE, for one-line failure paths.
BOOL FailWithErrno();
BOOL Fail(DWORD error);

}  // namespace mc::win32
