/*
 * Draws into windows through paint cycles, scrolling and plain window DCs, then reads colours back
 * from the top-level window's surface. Child windows have no picture of their own here: each pixel
 * check names the top-level window and counts from its corner, so a child's pixel is found by
 * adding the child's position. The tests that draw by GetDC first call UpdateWindow to finish the
 * pending paint, because a later erase would cover what they drew. Class brushes made by a test
 * are deleted after its window is destroyed.
 */
#include <User/WindowSurface.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MessageLog.h"

namespace {
QRgb PixelAt(HWND top, int x, int y) {
  auto surface = WindowSurface(top);
  QImage picture = surface->Picture();
  // The mask drops alpha, so results compare with 0xRRGGBB. COLORREF has the opposite byte order:
  // RGB(255, 0, 0) is 0x0000FF as a COLORREF but reads as 0xFF0000 here.
  return picture.pixel(x, y) & 0xFFFFFF;
}

// A child that paints itself blue with GDI in WM_PAINT, as an owner-drawn control would.
LRESULT CALLBACK BlueProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, blue);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveToEx(dc, 0, 0, nullptr);
    // LineTo leaves out its end point, so with a client width of 20 the line covers x 0 to 19 of
    // the top row.
    LineTo(dc, r.right, 0);
    DeleteObject(blue);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
}  // namespace

TEST(PaintTest, PaintCycleErasesWithTheClassBrushAndValidates) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RegisterLoggingClass(L"McPaint", 0, red);
  HWND top = CreateWindowExW(0, L"McPaint", L"", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
  // Drops what creation logged, so that the list checked below holds only messages from showing
  // and updating.
  MessageLog::Get().Take();
  ShowWindow(top, SW_SHOW);
  RECT pending;
  // FALSE asks for the rectangle without erasing; TRUE could send WM_ERASEBKGND here and upset the
  // order checked below.
  EXPECT_TRUE(GetUpdateRect(top, &pending, FALSE));
  EXPECT_EQ(40, pending.right);
  ASSERT_TRUE(UpdateWindow(top));
  EXPECT_FALSE(GetUpdateRect(top, &pending, FALSE));
  auto log = MessageLog::Get().Take();
  // The erase comes second because it is sent from inside BeginPaint, while WM_PAINT is already
  // being handled.
  EXPECT_EQ((std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}), MessageLog::Of(log, top, {WM_PAINT, WM_ERASEBKGND}));
  EXPECT_EQ(0xFF0000u, PixelAt(top, 20, 15));

  // A partial invalidation repaints only that part, through the queue.
  RECT part{0, 0, 10, 10};
  InvalidateRect(top, &part, TRUE);
  MSG msg;
  // The message is taken but never dispatched, so the test itself plays the window procedure.
  // Removing WM_PAINT does not validate anything; BeginPaint does, which is why the last peek
  // finds no further WM_PAINT.
  ASSERT_TRUE(PeekMessageW(&msg, top, WM_PAINT, WM_PAINT, PM_REMOVE));
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(top, &ps);
  EXPECT_EQ(10, ps.rcPaint.right);
  RECT all{0, 0, 40, 30};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));  // clipped to the update region
  EndPaint(top, &ps);
  EXPECT_EQ(0u, PixelAt(top, 5, 5));
  EXPECT_EQ(0xFF0000u, PixelAt(top, 20, 15));
  EXPECT_FALSE(PeekMessageW(&msg, top, WM_PAINT, WM_PAINT, PM_REMOVE));
  DestroyWindow(top);
  DeleteObject(red);
}

TEST(PaintTest, WindowWithAPolygonRegionPaintsOnlyInsideIt) {
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  RegisterLoggingClass(L"McShaped", 0, green);
  WNDCLASSEXW blue{sizeof(blue)};
  blue.lpfnWndProc = BlueProc;
  blue.lpszClassName = L"McBlueChild";
  RegisterClassExW(&blue);

  // WS_CLIPCHILDREN keeps the parent's green erase out of the child's rectangle.
  HWND top = CreateWindowExW(0, L"McShaped", L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 60, 60, nullptr, nullptr, nullptr,
                             nullptr);
  // A parallelogram slanted to the right, like a slanted start button.
  POINT shape[] = {{0, 0}, {40, 0}, {60, 60}, {20, 60}};
  // The window owns the region after this call, so the test must neither use nor delete that
  // handle again.
  SetWindowRgn(top, CreatePolygonRgn(shape, 4, ALTERNATE), FALSE);
  HWND child = CreateWindowExW(0, L"McBlueChild", L"", WS_CHILD | WS_VISIBLE, 30, 20, 20, 20, top, nullptr, nullptr,
                               nullptr);
  ShowWindow(top, SW_SHOW);
  UpdateWindow(top);

  // At height y the region runs from about y/3 to 40 + y/3. At y = 5 that is 2 to 41, so x = 10 is
  // inside and 55 outside; at y = 55 it is 18 to 58, so x = 5 is outside. The child starts at (30,
  // 20), which puts its white top row at y = 20 in this picture.
  EXPECT_EQ(0x00FF00u, PixelAt(top, 10, 5));   // inside the region
  EXPECT_EQ(0xFFFFFFu, PixelAt(top, 55, 5));   // outside: untouched
  EXPECT_EQ(0xFFFFFFu, PixelAt(top, 5, 55));
  EXPECT_EQ(0x0000FFu, PixelAt(top, 40, 30));  // the child
  EXPECT_EQ(0xFFFFFFu, PixelAt(top, 40, 20));  // the child's white line
  EXPECT_EQ(0x00FF00u, PixelAt(top, 25, 30));  // parent around the child

  // GetWindowRgn copies into a region that must already exist, hence the empty one. This copy
  // stays the caller's to delete.
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(COMPLEXREGION, GetWindowRgn(top, copy));
  EXPECT_TRUE(PtInRegion(copy, 45, 30));
  DeleteObject(copy);
  DestroyWindow(top);
  DeleteObject(green);
}

TEST(PaintTest, ScrollWindowMovesPixelsAndChildrenAndInvalidatesTheRest) {
  RegisterLoggingClass(L"McScroll", 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HWND top = CreateWindowExW(0, L"McScroll", L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr, nullptr,
                             nullptr);
  // The child is not WS_VISIBLE, so it adds no pixels, yet scrolling must still move it: its top
  // goes from 30 to 20.
  HWND child = CreateWindowExW(0, L"McScroll", L"", WS_CHILD, 5, 30, 5, 5, top, nullptr, nullptr, nullptr);
  UpdateWindow(top);
  HDC dc = GetDC(top);
  RECT mark{0, 20, 40, 25};
  FillRect(dc, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(top, dc);

  ASSERT_TRUE(ScrollWindow(top, 0, -10, nullptr, nullptr));
  // The band at rows 20 to 24 lands on 10 to 14, so row 12 is black. Row 22 now shows the former
  // row 32, which was white.
  EXPECT_EQ(0u, PixelAt(top, 20, 12));        // the band moved up by 10
  EXPECT_EQ(0xFFFFFFu, PixelAt(top, 20, 22));
  RECT pending;
  ASSERT_TRUE(GetUpdateRect(top, &pending, FALSE));
  EXPECT_EQ(30, pending.top);  // the strip that came into view
  EXPECT_EQ(40, pending.bottom);
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(20, r.top);
  DestroyWindow(top);
}

// A child taller than its parent (a scrolled panel in its frame) scrolls: the rows that come into view
// are painted afresh, not copied from what lies below the parent (another window's pixels).
TEST(PaintTest, ScrollingAChildHiddenInPartByItsParentCopiesOnlyWhatShows) {
  RegisterLoggingClass(L"McScrollFrame", 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HWND top = CreateWindowExW(0, L"McScrollFrame", L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr, nullptr,
                             nullptr);
  HWND frame = CreateWindowExW(0, L"McScrollFrame", L"", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, top, nullptr, nullptr,
                               nullptr);
  HWND panel = CreateWindowExW(0, L"McScrollFrame", L"", WS_CHILD | WS_VISIBLE, 0, 0, 40, 40, frame, nullptr, nullptr,
                               nullptr);
  UpdateWindow(top);
  HDC dc = GetDC(top);
  RECT below{0, 20, 40, 40};  // what shows under the frame: black
  FillRect(dc, &below, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(top, dc);

  // The frame shows only panel rows 0 to 19. Rows 10 to 19 can move up to 0 to 9, but the source
  // for the new rows 10 to 19 would be 20 to 29, which is black and not the panel's. Those rows
  // must be invalidated instead.
  ASSERT_TRUE(ScrollWindow(panel, 0, -10, nullptr, nullptr));
  EXPECT_EQ(0xFFFFFFu, PixelAt(top, 20, 15)) << "no copy of the pixels below the frame";
  EXPECT_EQ(0u, PixelAt(top, 20, 25)) << "the window below keeps its own";
  RECT pending;
  ASSERT_TRUE(GetUpdateRect(panel, &pending, FALSE));
  EXPECT_EQ(10, pending.top);  // the rows that came into view, and no more
  EXPECT_EQ(20, pending.bottom);
  DestroyWindow(top);
}

TEST(PaintTest, TwoThreadsDrawingOnOneWindowTreeTakeTurns) {
  RegisterLoggingClass(L"McShared", 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HWND top = CreateWindowExW(0, L"McShared", L"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr, nullptr, nullptr,
                             nullptr);
  HWND left = CreateWindowExW(0, L"McShared", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, nullptr, nullptr, nullptr);
  HWND right = CreateWindowExW(0, L"McShared", L"", WS_CHILD | WS_VISIBLE, 50, 0, 50, 50, top, nullptr, nullptr, nullptr);
  UpdateWindow(top);
  std::atomic<int> failures{0};
  // Each thread has its own brush, DC and child window; what they share is the top-level window's
  // surface. The rectangle is in child coordinates, so the same one fills either child.
  auto paint = [&](HWND hwnd, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    for (int i = 0; i < 300; ++i) {
      HDC dc = GetDC(hwnd);
      RECT r{0, 0, 50, 50};
      if (!FillRect(dc, &r, brush)) ++failures;
      ReleaseDC(hwnd, dc);
    }
    DeleteObject(brush);
  };
  std::thread a(paint, left, RGB(255, 0, 0));
  std::thread b(paint, right, RGB(0, 0, 255));
  // Both joins come before the checks, so no fill is still running when the pixels are read.
  a.join();
  b.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(0xFF0000u, PixelAt(top, 25, 25));
  EXPECT_EQ(0x0000FFu, PixelAt(top, 75, 25));
  DestroyWindow(top);
}

// Activation repaints the frame and caption only: what the client area shows stays.
TEST(PaintTest, ActivationRepaintsTheFrameAndLeavesTheClient) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RegisterLoggingClass(L"McFramed", 0, red);
  HWND top = CreateWindowExW(0, L"McFramed", L"Framed", WS_OVERLAPPEDWINDOW, 0, 0, 200, 120, nullptr, nullptr,
                             nullptr, nullptr);
  ShowWindow(top, SW_SHOW);
  ASSERT_TRUE(UpdateWindow(top));
  RECT client;
  GetClientRect(top, &client);
  POINT inside{client.right / 2, client.bottom / 2};
  ClientToScreen(top, &inside);
  RECT whole;
  GetWindowRect(top, &whole);
  // The picture includes the frame, so the client's centre goes to screen coordinates and then
  // back to an offset from the window's corner.
  const int x = inside.x - whole.left, y = inside.y - whole.top;
  ASSERT_EQ(0xFF0000u, PixelAt(top, x, y));
  // For a window 200 wide this is x = 192, y = 6, near the right end of the caption.
  const QRgb captionBefore = PixelAt(top, whole.right - whole.left - 8, 6);
  // The message is sent directly, so both caption states are drawn without changing the active
  // window. No UpdateWindow follows, so the client pixel must survive by itself.
  for (BOOL active : {FALSE, TRUE, FALSE}) {
    SendMessageW(top, WM_NCACTIVATE, active, 0);
    EXPECT_EQ(0xFF0000u, PixelAt(top, x, y)) << "after WM_NCACTIVATE " << active;
  }
  EXPECT_NE(0xFF0000u, captionBefore) << "the caption is the frame's";
  DestroyWindow(top);
  DeleteObject(red);
}
