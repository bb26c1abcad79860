// A child window that paints itself with GDI+ on its paint DC, as the owner-drawn skinned controls do,
// and GDI+ on a window handle.
#include <GdiPlus/GdiPlus.h>
#include <User/WindowSurface.h>
#include <gtest/gtest.h>

#include "MessageLog.h"

namespace {
QRgb Pixel(HWND top, int x, int y) { return WindowSurface(top)->Picture().pixel(x, y) & 0xFFFFFF; }

LRESULT CALLBACK SkinnedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    {
      Gdiplus::Graphics g(dc);
      RECT r;
      GetClientRect(hwnd, &r);
      Gdiplus::LinearGradientBrush face(Gdiplus::Rect(0, 0, r.right, r.bottom), Gdiplus::Color(255, 59, 59, 59),
                                        Gdiplus::Color(255, 123, 123, 123), Gdiplus::LinearGradientModeVertical);
      g.FillRectangle(&face, 0, 0, r.right, r.bottom);
      Gdiplus::Pen border(Gdiplus::Color(255, 0, 0, 0));
      g.DrawRectangle(&border, 0, 0, r.right - 1, r.bottom - 1);
      // The border code borrows the DC in the middle of a GDI+ paint.
      HDC borrowed = g.GetHDC();
      RECT inner{2, 2, 4, 4};
      FillRect(borrowed, &inner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      g.ReleaseHDC(borrowed);
      Gdiplus::Font font(L"Arial", 8);
      Gdiplus::SolidBrush text(Gdiplus::Color(255, 255, 255, 255));
      Gdiplus::StringFormat format;
      format.SetAlignment(Gdiplus::StringAlignmentCenter);
      format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
      g.DrawString(L"OK", -1, &font, Gdiplus::RectF(0, 0, static_cast<float>(r.right), static_cast<float>(r.bottom)),
                   &format, &text);
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
}  // namespace

TEST(GdiplusWindowTest, ChildPaintsWithGdiplusInsideItsParentsRegion) {
  ULONG_PTR token;
  Gdiplus::GdiplusStartupInput input;
  ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&token, &input, nullptr));
  RegisterLoggingClass(L"McSkinHost", 0, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = SkinnedProc;
  wc.lpszClassName = L"McSkinned";
  RegisterClassExW(&wc);
  HWND top = CreateWindowExW(0, L"McSkinHost", L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 100, 60, nullptr, nullptr,
                             nullptr, nullptr);
  HWND button = CreateWindowExW(0, L"McSkinned", L"", WS_CHILD | WS_VISIBLE, 10, 10, 80, 40, top, nullptr, nullptr,
                                nullptr);
  POINT shape[] = {{0, 0}, {60, 0}, {100, 60}, {40, 60}};
  SetWindowRgn(top, CreatePolygonRgn(shape, 4, ALTERNATE), FALSE);
  ShowWindow(top, SW_SHOW);
  UpdateWindow(top);

  EXPECT_EQ(0x000000u, Pixel(top, 10, 10));    // the border
  EXPECT_EQ(0xFFFFFFu, Pixel(top, 13, 13));    // drawn with GDI through the borrowed DC
  QRgb upper = Pixel(top, 30, 12), lower = Pixel(top, 30, 47);
  EXPECT_LT(qRed(upper), qRed(lower));         // the face's gradient runs downwards
  int light = 0;
  for (int y = 20; y < 40; ++y)
    for (int x = 40; x < 60; ++x) light += qGray(Pixel(top, x, y)) > 200;
  EXPECT_GT(light, 5);                         // the caption in the middle
  EXPECT_EQ(0xFFFFFFu, Pixel(top, 85, 5));     // outside the parent's region nothing is drawn
  EXPECT_EQ(0xFFFFFFu, Pixel(top, 12, 55));

  // GDI+ straight on a window handle draws on its client area.
  {
    Gdiplus::Graphics g(button);
    ASSERT_EQ(Gdiplus::Ok, g.GetLastStatus());
    Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
    g.FillRectangle(&red, 70, 30, 10, 10);
  }
  EXPECT_EQ(0xFF0000u, Pixel(top, 85, 45));
  DestroyWindow(top);
  Gdiplus::GdiplusShutdown(token);
}
