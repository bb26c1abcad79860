// Windows on the screen: a Qt window shows each visible top-level window and Qt input comes back as messages.
#include <Gdi/QtGuiThread.h>
#include <User/WindowSurface.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <atomic>
#include <thread>

#include "MessageLog.h"

namespace {
// Logs each message before handling it, then paints three things at fixed places that the
// screenshot test probes: a button-face background, bold text near the top and a focus frame from
// (5, 60) to (100, 80). Moving any of them means changing those probes.
LRESULT CALLBACK FaceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MessageLog::Get().Add(hwnd, msg, wParam, lParam);
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    HFONT font = CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, L"MS Shell Dlg");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    RECT text{10, 10, 190, 50};
    DrawTextW(dc, L"Mattecraft", -1, &text, DT_LEFT | DT_SINGLELINE);
    RECT focus{5, 60, 100, 80};
    DrawFocusRect(dc, &focus);
    // The font must leave the DC before it is deleted. The system colour brush is not deleted,
    // since the system owns it.
    SelectObject(dc, old);
    DeleteObject(font);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Looks through Qt's windows on the Qt GUI thread and gives null if no visible one has exactly
// this geometry. If several match, the last wins.
QWindow* QtWindowAt(QRect geometry) {
  QWindow* found = nullptr;
  QtGuiThread::Invoke([&] {
    for (QWindow* w : QGuiApplication::topLevelWindows())
      if (w->isVisible() && w->geometry() == geometry) found = w;
  });
  return found;
}

// Returns with the face already painted, as UpdateWindow does not wait for the queue. The caller
// destroys the window.
HWND ShowFaceWindow() {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = FaceProc;
  wc.lpszClassName = L"McFace";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, L"McFace", L"Face", WS_POPUP, 50, 60, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  return w;
}
}  // namespace

TEST(ScreenTest, AShownWindowGetsAQtWindowWhoseInputBecomesMessages) {
  HWND w = ShowFaceWindow();
  // The Qt window follows the HWND's state from another thread, so the test flushes before each
  // lookup, both after showing and after destroying.
  FlushScreen();
  QWindow* shown = QtWindowAt(QRect(50, 60, 200, 100));
  ASSERT_NE(nullptr, shown);
  MessageLog::Get().Take();
  QtGuiThread::Invoke([&] {
    // The local point is the global one less the window's position: (80, 100) - (50, 60) = (30,
    // 40). A popup without a border has its client area at the same corner, so the message must
    // carry 30 and 40 too.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 40), QPointF(80, 100), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(shown, &press);
  });
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, w, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(30, GET_X_LPARAM(msg.lParam));
  EXPECT_EQ(40, GET_Y_LPARAM(msg.lParam));
  EXPECT_EQ(MK_LBUTTON, static_cast<int>(msg.wParam));
  DestroyWindow(w);
  FlushScreen();
  EXPECT_EQ(nullptr, QtWindowAt(QRect(50, 60, 200, 100)));
}

TEST(ScreenshotTest, TheScreenShowsTheWindowsPixels) {
  // Must come before platformName, which needs a running Qt application to give the platform in
  // use.
  ASSERT_TRUE(QtGuiThread::Ensure());
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) GTEST_SKIP() << "needs an X server";
  HWND w = ShowFaceWindow();
  ASSERT_TRUE(WaitScreenPainted(w, 10000));
  QImage shot;
  QtGuiThread::Invoke([&] {
    QCoreApplication::processEvents();
    // Window id 0 means the screen itself, so the shot shows what is really displayed. It is cut
    // to the window's rectangle, and later coordinates count from the window's corner.
    shot = QGuiApplication::primaryScreen()->grabWindow(0, 50, 60, 200, 100).toImage();
  });
  ASSERT_FALSE(shot.isNull());
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The & binds before the |, so alpha is forced to 0xFF, as qRgb sets it. The point (190, 90)
  // lies clear of text and focus frame.
  EXPECT_EQ(qRgb(GetRValue(face), GetGValue(face), GetBValue(face)), shot.pixel(190, 90) & 0xFFFFFF | 0xFF000000);
  int dark = 0;
  for (int y = 10; y < 40; ++y)
    for (int x = 10; x < 150; ++x) dark += qGray(shot.pixel(x, y)) < 80;
  EXPECT_GT(dark, 40);  // the caption's text
  int focusChanged = 0;
  // Compares the frame's top edge at row 60 with plain background at row 70. If every second dot
  // differs, about 47 of the 95 columns count.
  for (int x = 5; x < 100; ++x) focusChanged += (shot.pixel(x, 60) & 0xFFFFFF) != (shot.pixel(x, 70) & 0xFFFFFF);
  EXPECT_GT(focusChanged, 20);  // the dotted focus frame
  DestroyWindow(w);
}

// A thread fills the whole window with one colour after another while the screen copies the pixels:
// every picture on the screen is one whole fill, never half of one and half of the next.
TEST(ScreenshotTest, DrawingFromAnotherThreadNeverTearsTheScreenPicture) {
  ASSERT_TRUE(QtGuiThread::Ensure());
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) GTEST_SKIP() << "needs an X server";
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"McFills";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, L"McFills", L"", WS_POPUP, 300, 60, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(w, SW_SHOW);
  std::atomic<bool> stop{false};
  std::thread painter([&] {
    HBRUSH brushes[2] = {CreateSolidBrush(RGB(255, 0, 0)), CreateSolidBrush(RGB(0, 0, 255))};
    RECT r{0, 0, 400, 300};
    for (int i = 0; !stop; ++i) {
      HDC dc = GetDC(w);
      // The colour alternates between red and blue, so two successive fills always differ.
      FillRect(dc, &r, brushes[i & 1]);
      ReleaseDC(w, dc);
    }
    DeleteObject(brushes[0]);
    DeleteObject(brushes[1]);
  });
  int torn = 0;
  for (int round = 0; round < 40; ++round) {
    ASSERT_TRUE(WaitScreenPainted(w, 10000));
    QImage shot;
    QtGuiThread::Invoke([&] {
      QCoreApplication::processEvents();
      shot = QGuiApplication::primaryScreen()->grabWindow(0, 300, 60, 400, 300).toImage();
    });
    ASSERT_FALSE(shot.isNull());
    QRgb first = shot.pixel(0, 0) & 0xFFFFFF;
    // A whole fill has one colour, so the right edge must match the top left corner in each
    // sampled row. If a new fill had reached only row 150, the rows from there on would differ.
    // The break counts a picture once.
    for (int y = 0; y < 300; y += 10)
      if ((shot.pixel(399, y) & 0xFFFFFF) != first) {
        ++torn;
        break;
      }
  }
  stop = true;
  // The painter uses the window until it sees the flag, so it must end before DestroyWindow.
  painter.join();
  EXPECT_EQ(0, torn);
  DestroyWindow(w);
}
