// Top-level windows on a real X server, changed by the desktop: this test plays the window manager
// (it resizes the X window, sets its state properties and asks it to close, as one would).
#include <Gdi/QtGuiThread.h>
#include <User/WinUser.h>
#include <User/WinMenus.h>
#include <User/WindowSurface.h>
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {
struct Seen {
  std::vector<std::pair<WPARAM, SIZE>> sizes;
  std::vector<WPARAM> commands;
  int closes = 0;
  int clicks = 0;
};
Seen* seen = nullptr;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      if (seen) seen->sizes.push_back({wParam, SIZE{LOWORD(lParam), HIWORD(lParam)}});
      return 0;
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {400, 300};
      return 0;
    case WM_SYSCOMMAND:
      if (seen) seen->commands.push_back(wParam & 0xFFF0);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CLOSE:
      if (seen) ++seen->closes;
      return 0;
    case WM_LBUTTONDOWN:
      if (seen) ++seen->clicks;
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// Pumps this thread's messages until the condition holds (bounded).
template <class F>
bool PumpUntil(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

RECT Rect(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

class DesktopWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QtGuiThread::Ensure());
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display_);
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = L"McDesktopTest";
    RegisterClassExW(&wc);
    seen = &seen_;
    hwnd_ = CreateWindowExW(0, L"McDesktopTest", L"desktop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 450,
                            nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, hwnd_);
    ASSERT_TRUE(PumpUntil([&] { return WaitScreenPainted(hwnd_, 10) && ScreenNativeWindow(hwnd_) != 0; }));
    xid_ = static_cast<::Window>(ScreenNativeWindow(hwnd_));
  }
  void TearDown() override {
    seen = nullptr;
    if (hwnd_) DestroyWindow(hwnd_);
    if (display_) XCloseDisplay(display_);
  }
  // The X window's size as the X server has it.
  SIZE XSize() {
    ::Window root;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    XGetGeometry(display_, xid_, &root, &x, &y, &width, &height, &border, &depth);
    return SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
  }
  void SetAtoms(const char* property, const char* type, std::vector<long> values) {
    XChangeProperty(display_, xid_, XInternAtom(display_, property, False), XInternAtom(display_, type, False), 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
    XFlush(display_);
  }
  long Atom(const char* name) { return static_cast<long>(XInternAtom(display_, name, False)); }

  Display* display_ = nullptr;
  ::Window xid_ = 0;
  HWND hwnd_ = nullptr;
  Seen seen_;
};
}  // namespace

TEST_F(DesktopWindow, ScreenMetricsAreTheXScreens) {
  EXPECT_EQ(DisplayWidth(display_, DefaultScreen(display_)), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(DisplayHeight(display_, DefaultScreen(display_)), GetSystemMetrics(SM_CYSCREEN));
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktop.right);
}

// The desktop resizes: the window follows with WM_SIZE, but never below its minimum tracking size, and
// then the X window is put back to the size the window took.
TEST_F(DesktopWindow, ResizedByTheDesktopWithinTheMinimumTrackingSize) {
  XResizeWindow(display_, xid_, 700, 500);
  XFlush(display_);
  ASSERT_TRUE(PumpUntil([&] { return Rect(hwnd_).right - Rect(hwnd_).left == 700; }));
  EXPECT_EQ(500, Rect(hwnd_).bottom - Rect(hwnd_).top);
  ASSERT_FALSE(seen_.sizes.empty());
  EXPECT_EQ(static_cast<WPARAM>(SIZE_RESTORED), seen_.sizes.back().first);
  RECT client;
  GetClientRect(hwnd_, &client);
  EXPECT_EQ(client.right, seen_.sizes.back().second.cx);

  XResizeWindow(display_, xid_, 200, 100);
  XFlush(display_);
  ASSERT_TRUE(PumpUntil([&] { return Rect(hwnd_).right - Rect(hwnd_).left == 400; }));
  EXPECT_EQ(300, Rect(hwnd_).bottom - Rect(hwnd_).top);
  EXPECT_TRUE(PumpUntil([&] { return XSize().cx == 400 && XSize().cy == 300; })) << "the X window is put back";
}

// Maximised, restored, minimised and restored by the desktop's state properties, and closed with its
// close request: each arrives as the window menu's command, with WM_SIZE of its type.
TEST_F(DesktopWindow, MaximisedMinimisedRestoredAndClosedByTheDesktop) {
  const long maxV = Atom("_NET_WM_STATE_MAXIMIZED_VERT"), maxH = Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
  SetAtoms("_NET_WM_STATE", "ATOM", {maxV, maxH});
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(hwnd_) != FALSE; })) << "maximised";
  EXPECT_EQ(static_cast<WPARAM>(SC_MAXIMIZE), seen_.commands.back());
  EXPECT_EQ(static_cast<WPARAM>(SIZE_MAXIMIZED), seen_.sizes.back().first);
  EXPECT_EQ(GetSystemMetrics(SM_CXMAXIMIZED), Rect(hwnd_).right - Rect(hwnd_).left);
  EXPECT_TRUE(PumpUntil([&] { return XSize().cx == GetSystemMetrics(SM_CXMAXIMIZED); })) << "the X window fills the screen";

  SetAtoms("_NET_WM_STATE", "ATOM", {});
  ASSERT_TRUE(PumpUntil([&] { return !IsZoomed(hwnd_); })) << "restored";
  EXPECT_EQ(static_cast<WPARAM>(SC_RESTORE), seen_.commands.back());
  EXPECT_EQ(600, Rect(hwnd_).right - Rect(hwnd_).left);

  // The window's own restore reaches the X server first; the desktop then says iconic, and says it
  // again (from normal) while the window has not seen it.
  PumpUntil([] { return false; }, std::chrono::milliseconds(500));
  bool iconic = false;
  for (int attempt = 0; attempt < 4 && !iconic; ++attempt) {
    if (attempt) {
      SetAtoms("WM_STATE", "WM_STATE", {1 /* normal */, 0});
      PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    }
    SetAtoms("WM_STATE", "WM_STATE", {3 /* iconic */, 0});
    iconic = PumpUntil([&] { return IsIconic(hwnd_) != FALSE; }, std::chrono::milliseconds(1500));
  }
  ASSERT_TRUE(iconic) << "minimised";
  EXPECT_EQ(static_cast<WPARAM>(SC_MINIMIZE), seen_.commands.back());
  EXPECT_EQ(static_cast<WPARAM>(SIZE_MINIMIZED), seen_.sizes.back().first);
  SetAtoms("WM_STATE", "WM_STATE", {1 /* normal */, 0});
  ASSERT_TRUE(PumpUntil([&] { return !IsIconic(hwnd_); })) << "restored from the taskbar";

  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = xid_;
  close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = Atom("WM_DELETE_WINDOW");
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, xid_, False, NoEventMask, &close);
  XFlush(display_);
  ASSERT_TRUE(PumpUntil([&] { return seen_.closes == 1; })) << "WM_CLOSE";
  EXPECT_EQ(static_cast<WPARAM>(SC_CLOSE), seen_.commands.back());
  EXPECT_TRUE(IsWindow(hwnd_)) << "the window chose to stay";
}

// A click from the X server reaches a window that paints nothing meanwhile.
TEST_F(DesktopWindow, AClickReachesAWindowThatPaintsNothing) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  RECT r = Rect(hwnd_);
  XTestFakeMotionEvent(display_, -1, r.left + 200, r.top + 200, 0);
  XTestFakeButtonEvent(display_, 1, True, 50);
  XTestFakeButtonEvent(display_, 1, False, 50);
  XSync(display_, False);
  EXPECT_TRUE(PumpUntil([&] { return seen_.clicks == 1; }));
}
