/*
 * Tests drawing by painting on small bitmaps and reading pixels back. Shapes are checked at the
 * last pixel they cover and the first they must not, gradients and text by tolerances, since exact
 * values depend on rounding and fonts. One test draws on a device context shared with GDI, and
 * others cover font fallback and clipping to a region. The helpers compare colours with alpha
 * forced to opaque.
 */
#include <string>

#include "GdiplusTestSupport.h"

using namespace Gdiplus;

namespace {
// Forces the alpha to 255, so comparisons concern colour alone and one form of constant fits.
ARGB At(Bitmap& b, int x, int y) {
  Color c;
  b.GetPixel(x, y, &c);
  return c.GetValue() | 0xFF000000u;
}

// Columns (or rows) holding any pixel different from the background.
int InkColumns(Bitmap& b, int from, int to, ARGB background) {
  // Scans the full height of the columns from `from` up to, but not including, `to`. A column
  // counts once however many of its pixels differ.
  int n = 0;
  for (int x = from; x < to; ++x) {
    bool ink = false;
    for (int y = 0; y < static_cast<int>(b.GetHeight()); ++y) ink |= At(b, x, y) != background;
    n += ink;
  }
  return n;
}
}  // namespace

TEST_F(GdiplusTest, ShapesCoverTheirPixelsExactly) {
  Bitmap b(20, 20, PixelFormat32bppRGB);
  Graphics g(&b);
  g.Clear(Color(255, 255, 255));
  SolidBrush red(Color(255, 0, 0));
  // Covers columns 2 to 6 and rows 2 to 5; the checks below take both corners and the first pixel
  // beyond on either axis.
  ASSERT_EQ(Ok, g.FillRectangle(&red, 2, 2, 5, 4));
  EXPECT_EQ(0xFFFF0000u, At(b, 2, 2));
  EXPECT_EQ(0xFFFF0000u, At(b, 6, 5));
  EXPECT_EQ(0xFFFFFFFFu, At(b, 7, 5));
  EXPECT_EQ(0xFFFFFFFFu, At(b, 6, 6));

  Pen black(Color(0, 0, 0));
  ASSERT_EQ(Ok, g.DrawRectangle(&black, 10, 10, 5, 5));  // outline covers 10..15
  EXPECT_EQ(0xFF000000u, At(b, 10, 10));
  EXPECT_EQ(0xFF000000u, At(b, 15, 15));
  EXPECT_EQ(0xFFFFFFFFu, At(b, 12, 12));
  EXPECT_EQ(0xFFFFFFFFu, At(b, 16, 15));

  SolidBrush blue(Color(0, 0, 255));
  // The box covers columns 0 to 7 and rows 10 to 17, so (4, 14) is near the middle.
  ASSERT_EQ(Ok, g.FillEllipse(&blue, 0, 10, 8, 8));
  EXPECT_EQ(0xFF0000FFu, At(b, 4, 14));
  EXPECT_EQ(0xFFFFFFFFu, At(b, 0, 10));  // corner of the box, outside the ellipse
  EXPECT_EQ(InvalidParameter, g.FillRectangle(nullptr, 0, 0, 1, 1));
}

TEST_F(GdiplusTest, VerticalGradientRunsFromTopToBottom) {
  Bitmap b(4, 100, PixelFormat32bppRGB);
  Graphics g(&b);
  // Colours with four values begin with alpha. Grey rises from 0 to 200 over 100 rows, about 2 a
  // row, so row 50 is near 100 and row 99 near 198.
  LinearGradientBrush gradient(Rect(0, 0, 4, 100), Color(255, 0, 0, 0), Color(255, 200, 200, 200),
                               LinearGradientModeVertical);
  ASSERT_EQ(Ok, g.FillRectangle(&gradient, 0, 0, 4, 100));
  Color top, middle, bottom;
  b.GetPixel(1, 0, &top);
  b.GetPixel(1, 50, &middle);
  b.GetPixel(1, 99, &bottom);
  EXPECT_LT(top.GetR(), 5);
  EXPECT_NEAR(100, middle.GetR(), 6);
  EXPECT_GT(bottom.GetR(), 190);
}

TEST_F(GdiplusTest, GraphicsOnAnHdcSharesTheDcWithGdi) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 20, 20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  // Half the width of the bitmap, which leaves column 15 to show whether the clip was kept.
  IntersectClipRect(dc, 0, 0, 10, 20);  // GDI+ drawing keeps to the DC's clip
  {
    Graphics g(dc);
    ASSERT_EQ(Ok, g.GetLastStatus());
    SolidBrush green(Color(0, 255, 0));
    g.FillRectangle(&green, 0, 0, 20, 20);
    // From here until ReleaseHDC the DC belongs to GDI, and drawing through g is refused.
    HDC lent = g.GetHDC();
    ASSERT_EQ(dc, lent);
    EXPECT_EQ(ObjectBusy, g.FillRectangle(&green, 0, 0, 1, 1));  // not while GDI has the DC
    // Reading the status clears the expected ObjectBusy.
    g.GetLastStatus();
    RECT r{0, 0, 5, 5};
    // Painted over the green, so black at (2, 2) later shows that both drew on the same surface.
    FillRect(lent, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    g.ReleaseHDC(lent);
    SolidBrush red(Color(255, 0, 0));
    EXPECT_EQ(Ok, g.FillRectangle(&red, 8, 8, 2, 2));
  }
  EXPECT_EQ(RGB(0, 0, 0) , GetPixel(dc, 2, 2));
  EXPECT_EQ(RGB(0, 255, 0), GetPixel(dc, 7, 2));
  EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 9, 9));
  // GetPixel fails outside the clip region, so the clip must be lifted before column 15 can be
  // read.
  SelectClipRgn(dc, nullptr);
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 15, 2));  // outside the clip: untouched
  // A bitmap cannot be deleted while it is selected, so the old one goes back in first.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
}

TEST_F(GdiplusTest, FontsFallBackAndFamilyNamesStay) {
  FontFamily missing(L"No Such Family");
  EXPECT_EQ(FontFamilyNotFound, missing.GetLastStatus());
  FontFamily arial(L"Arial");
  ASSERT_EQ(Ok, arial.GetLastStatus());
  WCHAR name[LF_FACESIZE];
  arial.GetFamilyName(name);
  EXPECT_EQ(std::wstring(L"Arial"), name);
  ASSERT_TRUE(FontFamily::GenericSansSerif()->IsAvailable());

  // Unlike FontFamily, Font accepts an unknown name and takes a substitute, keeping the requested
  // size.
  Font fallback(L"No Such Family", 8);
  ASSERT_EQ(Ok, fallback.GetLastStatus());
  FontFamily family;
  fallback.GetFamily(&family);
  family.GetFamilyName(name);
  EXPECT_EQ(std::wstring(L"Microsoft Sans Serif"), name);
  EXPECT_EQ(8.0f, fallback.GetSize());
  // Arial's line spacing is 1.149 em; 8 points are 10.67 pixels.
  EXPECT_NEAR(12.3, Font(&arial, 8).GetHeight(96.0f), 1.0);
}

TEST_F(GdiplusTest, StringsAlignAndMeasure) {
  Bitmap b(120, 30, PixelFormat32bppRGB);
  Graphics g(&b);
  // Sized in pixels, so the expected height does not depend on the resolution: 1.149 times 10 is
  // about 11.5.
  Font font(L"Arial", 10, FontStyleRegular, UnitPixel);
  RectF small, large;
  ASSERT_EQ(Ok, g.MeasureString(L"Hi", -1, &font, PointF(0, 0), &small));
  ASSERT_EQ(Ok, g.MeasureString(L"Hi there, all", -1, &font, PointF(0, 0), &large));
  EXPECT_GT(large.Width, small.Width * 3);
  EXPECT_NEAR(11.5, small.Height, 1.0);
  RectF wrapped;
  INT lines = 0;
  // Forty pixels are too few for the four words at this size, so the text has to wrap.
  g.MeasureString(L"one two three four", -1, &font, RectF(0, 0, 40, 100), nullptr, &wrapped, nullptr, &lines);
  EXPECT_GE(lines, 2);

  // The box is 120 wide. Alignment is checked in thirds: ink must show up in the expected third
  // and be absent from a part well away from it.
  struct Case {
    StringAlignment align;
    int inkFrom, inkTo;  // columns that must hold the text
    int emptyFrom, emptyTo;
  } cases[] = {{StringAlignmentNear, 0, 40, 80, 120},
               {StringAlignmentCenter, 40, 80, 0, 30},
               {StringAlignmentFar, 80, 120, 0, 40}};
  for (const Case& c : cases) {
    // Without clearing, ink from the previous alignment would spoil the check for empty columns.
    g.Clear(Color(255, 255, 255));
    StringFormat format;
    format.SetAlignment(c.align);
    format.SetLineAlignment(StringAlignmentCenter);
    SolidBrush black(Color(0, 0, 0));
    ASSERT_EQ(Ok, g.DrawString(L"Text", -1, &font, RectF(0, 0, 120, 30), &format, &black));
    EXPECT_GT(InkColumns(b, c.inkFrom, c.inkTo, 0xFFFFFFFFu), 5) << c.align;
    EXPECT_EQ(0, InkColumns(b, c.emptyFrom, c.emptyTo, 0xFFFFFFFFu)) << c.align;
  }
}

TEST_F(GdiplusTest, ClipToARegion) {
  Bitmap b(20, 20, PixelFormat32bppRGB);
  Graphics g(&b);
  g.Clear(Color(255, 255, 255));
  Region region(Rect(0, 0, 10, 10));
  // The two squares leave a gap: (12, 12) lies inside their common bounding box but in neither
  // square. Clipping to the bounding box instead of the true shape would paint it.
  region.Union(Rect(15, 15, 5, 5));
  EXPECT_TRUE(region.IsVisible(17, 17));
  EXPECT_FALSE(region.IsVisible(12, 12));
  ASSERT_EQ(Ok, g.SetClip(&region));
  SolidBrush red(Color(255, 0, 0));
  g.FillRectangle(&red, 0, 0, 20, 20);
  EXPECT_EQ(0xFFFF0000u, At(b, 5, 5));
  EXPECT_EQ(0xFFFF0000u, At(b, 17, 17));
  EXPECT_EQ(0xFFFFFFFFu, At(b, 12, 12));
  g.ResetClip();
  // The pixel that stayed white under the clip can now be painted.
  g.FillRectangle(&red, 12, 12, 1, 1);
  EXPECT_EQ(0xFFFF0000u, At(b, 12, 12));
}
