/*
 * Pumps the calling thread's message queue, testing a condition after each dispatched message and
 * giving up when a timer on a hidden per-thread window fires.
 */
#include "MessagePump.h"

#include <User/WinUser.h>

namespace {

LRESULT CALLBACK PumpProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND PumpWindow() {
  static thread_local HWND window = nullptr;
  if (window == nullptr) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PumpProc;
    wc.lpszClassName = L"McTestPump";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, L"McTestPump", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  }
  return window;
}

}  // namespace

bool PumpMessagesUntil(const std::function<bool()>& done, UINT limitMs) {
  // Without this check, a condition already met would wait for some unrelated message or for the
  // limit.
  if (done()) return true;
  HWND window = PumpWindow();
  const UINT_PTR kLimit = 0x7E57;
  SetTimer(window, kLimit, limitMs, nullptr);
  MSG msg;
  bool result = false;
  // GetMessageW gives 0 on WM_QUIT and -1 on failure; both end the wait with false.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == window && msg.message == WM_TIMER && msg.wParam == kLimit) break;
    DispatchMessageW(&msg);
    if (done()) {
      result = true;
      break;
    }
  }
  KillTimer(window, kLimit);
  return result;
}
