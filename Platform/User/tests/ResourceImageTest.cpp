/*
 * Loads icons, cursors and bitmaps by number with a null module, then checks them by drawing into
 * memory or by querying their handles. Resources 200, 201 and 202 must be present and 299 must be
 * absent. Icon pixels are read straight from the canvas's DIB memory, while bitmap pixels go
 * through GetPixel and so compare as COLORREF.
 */
#include <gtest/gtest.h>

#include "MessageLog.h"

namespace {
// A 32 x 32 memory DC over a top-down DIB, filled white.
struct Canvas {
  Canvas() {
    BITMAPINFO info{};
    // The negative height puts row 0 first in memory, and 32-bit pixels need no row padding, so
    // pixel (8, 8) is bits[8 * 32 + 8], or bits[264].
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    // A bitmap cannot be deleted while a DC holds it, so the old one goes back first. The bits
    // pointer dies with the bitmap.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // Coordinates must be 0 to 31; nothing checks them. The mask drops the unused top byte.
  uint32_t At(int x, int y) const { return bits[y * 32 + x] & 0xFFFFFF; }
  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ old;
  uint32_t* bits = nullptr;
};
}  // namespace

TEST(ResourceImageTest, IconsPickTheClosestSizeAndDrawWithAlpha) {
  HICON big = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(200), IMAGE_ICON, 32, 32, 0));
  ASSERT_NE(nullptr, big);
  Canvas canvas;
  ASSERT_TRUE(DrawIcon(canvas.dc, 0, 0, big));
  EXPECT_EQ(0x00FF00u, canvas.At(16, 16));    // the 32 x 32 image is green inside its square
  EXPECT_EQ(0xFFFFFFu, canvas.At(2, 2));      // transparent outside
  HICON small = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(200), IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(nullptr, small);
  // Zero width and height without DI_DEFAULTSIZE mean the icon's own size, so (8, 8) is the middle
  // of the small image, drawn over the big one.
  ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, small, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(0xFF0000u, canvas.At(8, 8));  // the 16 x 16 image is red (BGR 0,0,255 in the DIB is red)
  EXPECT_TRUE(DestroyIcon(big));
  EXPECT_TRUE(DestroyIcon(small));
  // The handle is already gone, so a second destroy must report failure.
  EXPECT_FALSE(DestroyIcon(small));
  EXPECT_EQ(nullptr, LoadImageW(nullptr, MAKEINTRESOURCEW(299), IMAGE_ICON, 32, 32, 0));
}

TEST(ResourceImageTest, CursorsBitmapsAndStandardImages) {
  HCURSOR pointer = LoadCursorW(nullptr, MAKEINTRESOURCEW(201));
  ASSERT_NE(nullptr, pointer);
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  ASSERT_NE(nullptr, arrow);
  EXPECT_EQ(arrow, LoadCursorW(nullptr, IDC_ARROW));  // shared
  EXPECT_NE(nullptr, LoadIconW(nullptr, IDI_APPLICATION));
  SetCursor(pointer);
  // SetCursor returns the cursor it replaces, which proves that the previous call took effect.
  EXPECT_EQ(pointer, SetCursor(arrow));
  EXPECT_EQ(arrow, GetCursor());

  HBITMAP bitmap = LoadBitmapW(nullptr, MAKEINTRESOURCEW(202));
  ASSERT_NE(nullptr, bitmap);
  BITMAP bm{};
  GetObjectW(bitmap, sizeof(bm), &bm);
  EXPECT_EQ(2, bm.bmWidth);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 0, 0));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 1, 1));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);

  HBITMAP dib = static_cast<HBITMAP>(LoadImageW(nullptr, MAKEINTRESOURCEW(202), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(nullptr, dib);
  DIBSECTION ds{};
  // GetObjectW returns the number of bytes it filled. Only a DIB section fills a whole DIBSECTION;
  // an ordinary bitmap gives just the BITMAP part.
  EXPECT_EQ(static_cast<int>(sizeof(DIBSECTION)), GetObjectW(dib, sizeof(ds), &ds));
  DeleteObject(dib);
}

TEST(ResourceImageTest, TheClassCursorShowsOverTheClientArea) {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"McBeam";
  wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, L"McBeam", L"", WS_POPUP | WS_VISIBLE, 400, 400, 50, 50, nullptr, nullptr, nullptr,
                           nullptr);
  // Starts from a different cursor, so that finding the I-beam later proves a change.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  PostMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  MSG msg;
  // The message is never dispatched: taking it from the queue must be enough to set the class
  // cursor.
  ASSERT_TRUE(PeekMessageW(&msg, w, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  EXPECT_EQ(wc.hCursor, GetCursor());
  DestroyWindow(w);
}
