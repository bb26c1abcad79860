// The test side of the controls: a recording owner window, injected input at client points of a
// control, and the pixels of a window as the screen would show them.
#pragma once

#include <GdiPlus/GdiPlus.h>
#include <Mfc/AfxWin.h>
#include <User/InputInjection.h>
#include <User/WindowSurface.h>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// One owner message: number, WPARAM and LPARAM as signed values; for 1254 and 1316 the 64-bit value
// their pointer named while the message was handled.
struct Heard {
  UINT msg;
  long long w;
  long long l;
  bool operator==(const Heard& o) const { return msg == o.msg && w == o.w && l == o.l; }
};
inline std::ostream& operator<<(std::ostream& os, const Heard& h) {
  return os << "{" << h.msg << ", " << h.w << ", " << h.l << "}";
}
using Heards = std::vector<Heard>;

class RecordingOwner : public CWnd {
 public:
  BOOL Make(int width = 600, int height = 400) {
    return CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), L"owner",
                    WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 50, 50, width, height, nullptr, nullptr);
  }
  Heards Take() {
    Heards out;
    out.swap(heard);
    return out;
  }
  Heards heard;
  // Messages whose WPARAM (1254) or LPARAM (1316) points to a 64-bit time.
  bool readTimes = true;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= 1024 && message < 1400) {
      long long w = static_cast<long long>(static_cast<INT_PTR>(wParam));
      long long l = static_cast<long long>(lParam);
      if (readTimes && message == 1254 && wParam) w = *reinterpret_cast<const long long*>(wParam);
      if (readTimes && message == 1316 && lParam) l = *reinterpret_cast<const long long*>(lParam);
      heard.push_back({message, w, l});
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

inline void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  AfxUnlockTempMaps();
}

inline POINT ScreenAt(HWND window, int x, int y) {
  POINT p{x, y};
  ::ClientToScreen(window, &p);
  return p;
}
inline void Mouse(UINT message, HWND window, int x, int y, int wheel = 0) {
  InjectMouse(message, ScreenAt(window, x, y), wheel);
  Pump();
}
inline void Key(UINT vk, bool down) {
  InjectKey(vk, down);
  Pump();
}
inline void Press(UINT vk) {
  Key(vk, true);
  Key(vk, false);
}
// Moves the mouse away and back so that the next press is not taken as a double click.
inline void Settle() {
  InjectMouse(WM_MOUSEMOVE, POINT{0, 0});
  Pump();
  InjectMouse(WM_MOUSEMOVE, POINT{1, 1});
  Pump();
}

// The pixel of a window at a client point, 0xRRGGBB, after the whole top-level window was painted
// again, parents before children.
inline unsigned PixelAt(HWND window, int x, int y) {
  Pump();
  ::RedrawWindow(::GetAncestor(window, GA_ROOT), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  POINT p{x, y};
  ::MapWindowPoints(window, ::GetAncestor(window, GA_ROOT), &p, 1);
  return WindowSurface(::GetAncestor(window, GA_ROOT))->Picture().pixel(p.x, p.y) & 0xFFFFFF;
}

// The pixel as the window shows it now, without painting again (after a PixelAt).
inline unsigned ShownPixel(HWND window, int x, int y) {
  POINT p{x, y};
  ::MapWindowPoints(window, ::GetAncestor(window, GA_ROOT), &p, 1);
  return WindowSurface(::GetAncestor(window, GA_ROOT))->Picture().pixel(p.x, p.y) & 0xFFFFFF;
}

// GDI+ runs for the whole test program, as the application starts it before any control.
class GdiplusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token_, &input, nullptr);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

 private:
  ULONG_PTR token_ = 0;
};

struct ControlTest : ::testing::Test {
  void SetUp() override {
    InitCommonControls();
    ASSERT_TRUE(owner.Make());
    Pump();
  }
  void TearDown() override {
    owner.DestroyWindow();
    Pump();
  }
  RecordingOwner owner;
};

// Runs the message loop until done() holds or the bound passes; answers done().
template <class Done>
bool PumpUntil(Done done, UINT boundMs = 5000) {
  const UINT_PTR deadline = ::SetTimer(nullptr, 0, boundMs, nullptr);
  bool expired = false;
  MSG msg;
  while (!done() && !expired && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == deadline) expired = true;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  ::KillTimer(nullptr, deadline);
  return done();
}

// Types text into the focus window as key strokes ('.' and '-' through their keys).
inline void Type(const char* text) {
  for (const char* c = text; *c; ++c) {
    UINT vk = static_cast<UINT>(*c);
    if (*c == '.') vk = 0xBE;
    else if (*c == '-') vk = 0xBD;
    else if (*c >= 'a' && *c <= 'z') vk = static_cast<UINT>(*c - 'a' + 'A');
    Press(vk);
  }
}
