// The end of the desktop session, delivered as Windows delivers it: every top-level window of the
// process is asked with WM_QUERYENDSESSION, then told the outcome with WM_ENDSESSION.
//
// It comes from two places, both watched from the first top-level window on:
// - SIGTERM: the process is asked to close (lParam ENDSESSION_CLOSEAPP). The signal handler only wakes
//   a watching thread through a pipe. When every window agreed, or when the windows did not answer in
//   time, the process then ends by SIGTERM; a window that refuses keeps it running. A second SIGTERM
//   while the windows are being asked ends it at once.
// - The desktop's session manager asking to save before logging out (Qt's commitDataRequest; lParam
//   ENDSESSION_LOGOFF): a refusal cancels the logout. The session manager's Die then ends the process
//   by SIGTERM; a shutdown it cancels leaves the process running.
#pragma once

#include <Win32/WinTypes.h>

// Asks the windows and tells them the outcome; each phase waits at most timeoutMs for the windows'
// threads. TRUE when the session may end (every window agreed, or the windows did not answer in time).
BOOL McEndSession(LPARAM reason, DWORD timeoutMs);
