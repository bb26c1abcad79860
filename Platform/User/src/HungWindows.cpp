// Threads' windows and whether a thread still answers its messages.
#include <User/WinUser.h>

#include <chrono>
#include <cstdlib>

#include "ThreadQueue.h"
#include "WindowObject.h"

namespace {
// Read anew on each call. An unset, non-numeric, zero or negative value gives 5000.
long long HangMilliseconds() {
  const char* text = getenv("MC_HUNG_APP_TIMEOUT");
  long long value = text ? atoll(text) : 0;
  return value > 0 ? value : 5000;
}
}  // namespace

extern "C" {
// The handles are collected under the lock and the callbacks run without it, so a callback may
// create or destroy windows; those destroyed meanwhile are skipped. A thread without top-level
// windows gives FALSE.
BOOL EnumThreadWindows(DWORD thread, WNDENUMPROC callback, LPARAM lParam) {
  if (!callback) return FALSE;
  std::vector<HWND> mine;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    for (HWND top : TopLevelWindows()) {
      Window* w = FindWindowObject(top);
      if (w && w->thread == thread) mine.push_back(top);
    }
  }
  for (HWND hwnd : mine)
    if (IsWindow(hwnd) && !callback(hwnd, lParam)) return FALSE;
  return !mine.empty();
}

// A queue marked as waiting, or with no look recorded yet, does not count as hung. With the
// default limit, 5000 ms since the last look is hung and 4999 is not.
BOOL IsHungAppWindow(HWND hwnd) {
  DWORD thread;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return FALSE;
    thread = w->thread;
  }
  auto queue = ThreadQueue::Of(thread);
  if (!queue || queue->waiting) return FALSE;
  const long long last = queue->lastLook;
  if (last == 0) return FALSE;
  const long long now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return now - last >= HangMilliseconds();
}
}
