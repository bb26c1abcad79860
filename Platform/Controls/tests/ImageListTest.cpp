/*
 * Checks an image list by adding a two-image strip with a mask colour, drawing the images side by
 * side on a white canvas and reading single pixels back. Strip paints the source bitmap, which the
 * caller must delete.
 */
#include <gtest/gtest.h>

#include "ControlHost.h"

namespace {
// A strip of two 4 x 4 images: the first red with a magenta corner, the second blue.
HBITMAP Strip() {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  // The negative height makes the bitmap top-down, so y 0 is the first row in memory.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -4, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP strip = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, strip);
  RECT red{0, 0, 4, 4}, blue{4, 0, 8, 4}, corner{0, 0, 1, 1};
  HBRUSH r = CreateSolidBrush(RGB(255, 0, 0)), b = CreateSolidBrush(RGB(0, 0, 255)), m = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(dc, &red, r);
  FillRect(dc, &blue, b);
  // The corner is filled after the red square, which would otherwise cover it.
  FillRect(dc, &corner, m);
  DeleteObject(r);
  DeleteObject(b);
  DeleteObject(m);
  // The bitmap must leave the device context before another one can use it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return strip;
}
}  // namespace

TEST(ImageListTest, StripsSplitIntoImagesAndMaskedPixelsStayTransparent) {
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 2);
  ASSERT_NE(nullptr, list);
  HBITMAP strip = Strip();
  EXPECT_EQ(0, ImageList_AddMasked(list, strip, RGB(255, 0, 255)));
  EXPECT_EQ(2, ImageList_GetImageCount(list));
  DeleteObject(strip);  // the list keeps copies

  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 12, -4, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP canvas = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, canvas);
  // Three cells of 4 pixels: the first image drawn transparently at 0, the second at 4, and the
  // first again at 8 once a background colour is set.
  RECT all{0, 0, 12, 4};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_TRUE(ImageList_Draw(list, 0, dc, 0, 0, ILD_TRANSPARENT));
  EXPECT_TRUE(ImageList_Draw(list, 1, dc, 4, 0, ILD_NORMAL));
  ImageList_SetBkColor(list, RGB(0, 255, 0));
  EXPECT_TRUE(ImageList_Draw(list, 0, dc, 8, 0, ILD_NORMAL));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 0, 0)) << "masked pixel keeps what was below";
  EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 1, 1));
  EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 5, 1));
  EXPECT_EQ(RGB(0, 255, 0), GetPixel(dc, 8, 0)) << "with a background colour, ILD_NORMAL fills it";
  // Index 2 is one past the last image.
  EXPECT_FALSE(ImageList_Draw(list, 2, dc, 0, 0, ILD_NORMAL));
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);

  EXPECT_TRUE(ImageList_Remove(list, 0));
  EXPECT_EQ(1, ImageList_GetImageCount(list));
  EXPECT_TRUE(ImageList_Destroy(list));
  // A width of 0 yields no list.
  EXPECT_EQ(nullptr, ImageList_Create(0, 4, ILC_COLOR32, 1, 1));
}
