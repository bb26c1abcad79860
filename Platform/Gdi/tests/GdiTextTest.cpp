/*
 * Checks font selection, text measurement and text drawing. Exact glyph shapes depend on the
 * installed font, so the tests compare metrics within a tolerance, count coloured pixels in an
 * area, or look at areas that must stay untouched. Calls with DT_CALCRECT measure without drawing.
 */
#include <gtest/gtest.h>

#include <string>

#include "GdiCanvas.h"

namespace {
// right and bottom are excluded. Blended edge pixels count too, since anything but pure white
// does.
int CountNotWhite(const GdiCanvas& c, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += c.At(x, y) != kWhite;
  return n;
}
}  // namespace

TEST(GdiTextTest, ArialResolvesToAMetricCompatibleFont) {
  GdiCanvas canvas(10, 10);
  // A negative height sets the em size, here 20 pixels. The expected ascent is then 0.905 * 20 =
  // 18.1 and the descent 0.212 * 20 = 4.24.
  HFONT font = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Arial");
  HGDIOBJ old = SelectObject(canvas.Dc(), font);
  wchar_t face[LF_FACESIZE];
  GetTextFaceW(canvas.Dc(), LF_FACESIZE, face);
  EXPECT_EQ(std::wstring(L"Arial"), face);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(canvas.Dc(), &tm));
  // Arial's ascent and descent are 0.905 and 0.212 em.
  EXPECT_NEAR(18, tm.tmAscent, 1);
  EXPECT_NEAR(4, tm.tmDescent, 1);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(canvas.Dc(), L"Hello", 5, &size));
  // The advances add up to 2.278 em, and 2.278 * 20 is about 45.6.
  EXPECT_NEAR(46, size.cx, 2);  // advances 0.722 + 0.556 + 0.222 + 0.222 + 0.556 em
  EXPECT_EQ(tm.tmHeight, size.cy);

  // A positive height is the cell height.
  HFONT cell = CreateFontW(23, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, L"MS Shell Dlg");
  SelectObject(canvas.Dc(), cell);
  GetTextMetricsW(canvas.Dc(), &tm);
  EXPECT_NEAR(23, tm.tmHeight, 1);
  EXPECT_EQ(FW_BOLD, tm.tmWeight);
  SelectObject(canvas.Dc(), old);
  DeleteObject(font);
  DeleteObject(cell);
}

TEST(GdiTextTest, DrawTextAlignsClipsAndMeasures) {
  GdiCanvas canvas(120, 40);
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
  SelectObject(canvas.Dc(), font);
  SetBkMode(canvas.Dc(), TRANSPARENT);
  RECT box{40, 10, 80, 30};
  int height = DrawTextW(canvas.Dc(), L"Mid", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EXPECT_GT(height, 0);
  EXPECT_GT(CountNotWhite(canvas, 40, 10, 80, 30), 10);
  EXPECT_EQ(0, CountNotWhite(canvas, 0, 0, 120, 10) + CountNotWhite(canvas, 0, 30, 120, 40));
  // The box starts at x = 40, so left-aligned text would put ink in columns 40 to 44.
  EXPECT_EQ(0, CountNotWhite(canvas, 0, 0, 45, 40));  // centred, not at the left edge

  // A long text is clipped to its rectangle unless DT_NOCLIP.
  RECT narrow{0, 0, 20, 15};
  DrawTextW(canvas.Dc(), L"WWWWWWWWWW", -1, &narrow, DT_LEFT | DT_SINGLELINE);
  EXPECT_EQ(0, CountNotWhite(canvas, 20, 0, 40, 10));

  RECT calc{0, 0, 60, 0};
  int lines2 = DrawTextW(canvas.Dc(), L"one two three four five", -1, &calc, DT_CALCRECT | DT_WORDBREAK);
  RECT single{0, 0, 60, 0};
  int lines1 = DrawTextW(canvas.Dc(), L"one", -1, &single, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_GE(lines2, 2 * lines1);
  // The rectangle starts at top 0, so its computed bottom equals the returned height.
  EXPECT_EQ(calc.bottom, lines2);
  EXPECT_LE(calc.right, 60);

  RECT prefix{0, 0, 0, 0};
  DrawTextW(canvas.Dc(), L"&&A", -1, &prefix, DT_CALCRECT | DT_SINGLELINE);
  RECT plain{0, 0, 0, 0};
  DrawTextW(canvas.Dc(), L"&A", -1, &plain, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_GT(prefix.right, plain.right);  // "&A" vs "A"
  // SelectObject returns the font it replaces, so this deselects the test's font and deletes it in
  // one step.
  DeleteObject(SelectObject(canvas.Dc(), GetStockObject(SYSTEM_FONT)));
}

TEST(GdiTextTest, OpaqueBackgroundAndTextColour) {
  GdiCanvas canvas(60, 20);
  HFONT font = CreateFontW(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
  SelectObject(canvas.Dc(), font);
  SetBkColor(canvas.Dc(), kBlue);
  SetTextColor(canvas.Dc(), kRed);
  ASSERT_TRUE(TextOutW(canvas.Dc(), 0, 0, L"T", 1));
  EXPECT_EQ(kBlue, canvas.At(0, 15));  // below the glyph, inside the cell
  // Smoothed edges mix red with the blue background; the thresholds count only pixels that are
  // nearly pure red.
  int reddish = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) reddish += GetRValue(canvas.At(x, y)) > 200 && GetBValue(canvas.At(x, y)) < 60;
  EXPECT_GT(reddish, 5);
  SetBkMode(canvas.Dc(), TRANSPARENT);
  ASSERT_TRUE(TextOutW(canvas.Dc(), 30, 0, L"T", 1));
  // The same place in the second cell as the blue pixel checked above: in transparent mode the
  // background isn't painted.
  EXPECT_EQ(kWhite, canvas.At(30, 15));
  DeleteObject(SelectObject(canvas.Dc(), GetStockObject(SYSTEM_FONT)));
}
