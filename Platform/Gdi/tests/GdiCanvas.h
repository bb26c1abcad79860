// A memory DC over a 32-bit DIB section for drawing tests.
#pragma once

#include <Gdi/WinGdi.h>

#include <cstdint>

// Owns a DC with its bitmap selected for the whole lifetime, filled with one colour at
// construction. Tests draw through Dc() and read the result straight from the bitmap's memory.
class GdiCanvas {
 public:
  GdiCanvas(int width, int height, bool bottomUp = true, COLORREF fill = RGB(255, 255, 255))
      : width_(width), height_(height), bottomUp_(bottomUp) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for top-down rows.
    info.bmiHeader.biHeight = bottomUp ? height : -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
    HBRUSH brush = CreateSolidBrush(fill);
    RECT all{0, 0, width, height};
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }
  ~GdiCanvas() {
    // The bitmap can't be deleted while it is selected, so the old one goes back first.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  HDC Dc() const { return dc_; }
  HBITMAP Bitmap() const { return bitmap_; }
  // The colour at (x, y) as COLORREF, read from the DIB memory.
  COLORREF At(int x, int y) const {
    // x and y must lie inside the canvas. In a bottom-up canvas of height 6, y = 0 is memory row
    // 5.
    uint32_t v = bits_[(bottomUp_ ? height_ - 1 - y : y) * width_ + x];
    // Red moves from bits 16 to 23 of the pixel to the low byte of the COLORREF.
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  int Count(COLORREF color) const {
    int n = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) n += At(x, y) == color;
    return n;
  }

 private:
  int width_, height_;
  bool bottomUp_;
  uint32_t* bits_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
