/*
 * Checks drawing calls pixel by pixel on small canvases: shapes, lines, regions, clipping, blits,
 * focus rectangles and saved DC state. Expected values follow from GDI's half-open rectangles,
 * where the right and bottom edges are left out, so many checks sit in pairs on either side of an
 * edge. Pens and brushes that a test creates are deselected, or their DC state restored, before
 * they are deleted.
 */
#include <gtest/gtest.h>

#include "GdiCanvas.h"

TEST(GdiDrawTest, RectangleOutlineAndFillFollowGdiEdges) {
  GdiCanvas canvas(12, 12);
  HPEN pen = CreatePen(PS_SOLID, 1, kBlack);
  HBRUSH brush = CreateSolidBrush(kRed);
  HGDIOBJ oldPen = SelectObject(canvas.Dc(), pen);
  HGDIOBJ oldBrush = SelectObject(canvas.Dc(), brush);
  // Covers x 2 to 7 and y 2 to 5; the outline takes the outer ring and the brush what is left
  // inside.
  ASSERT_TRUE(Rectangle(canvas.Dc(), 2, 2, 8, 6));
  EXPECT_EQ(kBlack, canvas.At(2, 2));
  EXPECT_EQ(kBlack, canvas.At(7, 5));  // outline on right - 1 and bottom - 1
  EXPECT_EQ(kWhite, canvas.At(8, 5));
  EXPECT_EQ(kWhite, canvas.At(7, 6));
  EXPECT_EQ(kRed, canvas.At(3, 3));
  EXPECT_EQ(kRed, canvas.At(6, 4));

  // With the null pen the fill shrinks by one pixel at the right and bottom.
  SelectObject(canvas.Dc(), GetStockObject(NULL_PEN));
  SelectObject(canvas.Dc(), GetStockObject(BLACK_BRUSH));
  // With a pen this would cover x 0 to 3 and y 8 to 11. Without one it ends at x = 2 and y = 10.
  ASSERT_TRUE(Rectangle(canvas.Dc(), 0, 8, 4, 12));
  EXPECT_EQ(kBlack, canvas.At(0, 8));
  EXPECT_EQ(kBlack, canvas.At(2, 10));
  EXPECT_EQ(kWhite, canvas.At(3, 10));
  EXPECT_EQ(kWhite, canvas.At(2, 11));

  // The deletes below only succeed once the DC has let go of both objects.
  SelectObject(canvas.Dc(), oldPen);
  SelectObject(canvas.Dc(), oldBrush);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiDrawTest, FillFrameAndLinesLeaveOutTheirEndPixels) {
  GdiCanvas canvas(10, 10);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{1, 1, 5, 4};
  FillRect(canvas.Dc(), &r, red);
  // 4 columns by 3 rows.
  EXPECT_EQ(12, canvas.Count(kRed));
  RECT f{5, 5, 9, 9};
  FrameRect(canvas.Dc(), &f, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The frame is one pixel wide: a 4 by 4 square less its 2 by 2 middle leaves 12.
  EXPECT_EQ(12, canvas.Count(kBlack));
  EXPECT_EQ(kWhite, canvas.At(6, 6));

  GdiCanvas lines(10, 10);
  POINT previous{};
  MoveToEx(lines.Dc(), 0, 0, nullptr);
  ASSERT_TRUE(LineTo(lines.Dc(), 5, 0));
  // Pixels 0 to 4 are drawn; the end point (5, 0) is not, though it becomes the current position.
  // The next line starts there and so colours it.
  EXPECT_EQ(5, lines.Count(kBlack));
  EXPECT_EQ(kWhite, lines.At(5, 0));
  ASSERT_TRUE(LineTo(lines.Dc(), 5, 4));  // continues from the current position
  EXPECT_EQ(kBlack, lines.At(5, 0));
  EXPECT_EQ(kWhite, lines.At(5, 4));
  MoveToEx(lines.Dc(), 9, 9, &previous);
  // The last line's end point, which was moved to but never drawn.
  EXPECT_EQ(5, previous.x);
  EXPECT_EQ(4, previous.y);
  DeleteObject(red);
}

TEST(GdiDrawTest, RegionsCombineAndClip) {
  POINT triangle[] = {{0, 0}, {10, 0}, {0, 10}};
  HRGN poly = CreatePolygonRgn(triangle, 3, ALTERNATE);
  ASSERT_NE(nullptr, poly);
  EXPECT_TRUE(PtInRegion(poly, 1, 1));
  EXPECT_FALSE(PtInRegion(poly, 8, 8));
  EXPECT_FALSE(PtInRegion(poly, 10, 0));  // right edge excluded

  // The squares 0 to 4 and 2 to 6 overlap in 2 to 4. Only that overlap is a single rectangle, so
  // only RGN_AND gives SIMPLEREGION. RGN_DIFF cuts a corner off the first square, which leaves its
  // bounding box whole.
  struct Case {
    int mode;
    int complexity;
    RECT box;
  } cases[] = {{RGN_AND, SIMPLEREGION, {2, 2, 4, 4}},
               {RGN_OR, COMPLEXREGION, {0, 0, 6, 6}},
               {RGN_DIFF, COMPLEXREGION, {0, 0, 4, 4}},
               {RGN_XOR, COMPLEXREGION, {0, 0, 6, 6}}};
  for (const Case& c : cases) {
    HRGN a = CreateRectRgn(0, 0, 4, 4);
    HRGN b = CreateRectRgn(2, 2, 6, 6);
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(c.complexity, CombineRgn(out, a, b, c.mode)) << c.mode;
    RECT box{};
    GetRgnBox(out, &box);
    EXPECT_EQ(c.box.left, box.left) << c.mode;
    EXPECT_EQ(c.box.right, box.right) << c.mode;
    EXPECT_EQ(c.box.bottom, box.bottom) << c.mode;
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(out);
  }
  HRGN empty = CreateRectRgn(0, 0, 0, 0);
  // RGN_AND needs two source regions, so a null second one is an error.
  EXPECT_EQ(ERROR, CombineRgn(empty, poly, nullptr, RGN_AND));

  // Drawing through a polygon clip: only pixels inside the triangle change.
  GdiCanvas canvas(10, 10);
  EXPECT_EQ(COMPLEXREGION, SelectClipRgn(canvas.Dc(), poly));
  RECT all{0, 0, 10, 10};
  FillRect(canvas.Dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(kBlack, canvas.At(1, 1));
  EXPECT_EQ(kWhite, canvas.At(8, 8));
  RECT clipBox{};
  EXPECT_EQ(COMPLEXREGION, GetClipBox(canvas.Dc(), &clipBox));
  EXPECT_EQ(10, clipBox.right);
  // A null region removes the clip, so the same fill now reaches (8, 8).
  SelectClipRgn(canvas.Dc(), nullptr);
  FillRect(canvas.Dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(kBlack, canvas.At(8, 8));
  DeleteObject(poly);
  DeleteObject(empty);
}

TEST(GdiDrawTest, PolygonFillMatchesItsRegion) {
  POINT diamond[] = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
  GdiCanvas canvas(10, 10);
  // An outline would add pixels that the region doesn't contain, so the comparison needs the null
  // pen.
  SelectObject(canvas.Dc(), GetStockObject(NULL_PEN));
  SelectObject(canvas.Dc(), GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(Polygon(canvas.Dc(), diamond, 4));
  HRGN region = CreatePolygonRgn(diamond, 4, ALTERNATE);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(PtInRegion(region, x, y) ? kBlack : kWhite, canvas.At(x, y)) << x << "," << y;
  DeleteObject(region);
}

TEST(GdiDrawTest, BlitsCopyStretchMirrorAndBlend) {
  GdiCanvas source(2, 2);
  SetPixel(source.Dc(), 0, 0, kRed);
  SetPixel(source.Dc(), 1, 1, kBlue);

  GdiCanvas copy(4, 4);
  ASSERT_TRUE(BitBlt(copy.Dc(), 1, 1, 2, 2, source.Dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(kRed, copy.At(1, 1));
  EXPECT_EQ(kBlue, copy.At(2, 2));
  EXPECT_EQ(kWhite, copy.At(0, 0));
  // The target pixel is already red from the copy above, and equal colours cancel out to black.
  ASSERT_TRUE(BitBlt(copy.Dc(), 1, 1, 1, 1, source.Dc(), 0, 0, SRCINVERT));  // red ^ red
  EXPECT_EQ(kBlack, copy.At(1, 1));

  GdiCanvas big(4, 4);
  SetStretchBltMode(big.Dc(), COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(big.Dc(), 0, 0, 4, 4, source.Dc(), 0, 0, 2, 2, SRCCOPY));
  // Each source pixel becomes a 2 by 2 block. COLORONCOLOR keeps the colours unmixed, so exact
  // counts work.
  EXPECT_EQ(4, big.Count(kRed));
  EXPECT_EQ(kBlue, big.At(3, 3));
  // Starting at x = 3 with width -4 fills columns 3 down to 0. The red top-left source pixel ends
  // up at the top right, and the blue one at the bottom left.
  ASSERT_TRUE(StretchBlt(big.Dc(), 3, 0, -4, 4, source.Dc(), 0, 0, 2, 2, SRCCOPY));  // mirrored
  EXPECT_EQ(kRed, big.At(3, 0));
  EXPECT_EQ(kBlue, big.At(0, 3));

  GdiCanvas blend(1, 1, true, kBlack);
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  // Source pixel (1, 0) is white. With constant alpha 128 and no per-pixel alpha, 255 * 128 / 255
  // gives 128 over black; the tolerance allows for rounding.
  ASSERT_TRUE(AlphaBlend(blend.Dc(), 0, 0, 1, 1, source.Dc(), 1, 0, 1, 1, half));  // white over black
  EXPECT_NEAR(128, GetRValue(blend.At(0, 0)), 2);

  GdiCanvas keyed(2, 2, true, kBlack);
  ASSERT_TRUE(TransparentBlt(keyed.Dc(), 0, 0, 2, 2, source.Dc(), 0, 0, 2, 2, kWhite));
  EXPECT_EQ(kRed, keyed.At(0, 0));
  EXPECT_EQ(kBlack, keyed.At(1, 0));  // white was the transparent colour
}

TEST(GdiDrawTest, FocusRectInvertsAndASecondCallRestores) {
  GdiCanvas canvas(8, 6);
  RECT r{1, 1, 7, 5};
  ASSERT_TRUE(DrawFocusRect(canvas.Dc(), &r));
  // The canvas has 8 * 6 = 48 pixels. The border of the 6 by 4 rectangle has 16, so a solid
  // outline would change all 16 and a dotted one fewer.
  int changed = 48 - canvas.Count(kWhite);
  EXPECT_GT(changed, 4);
  EXPECT_LT(changed, 16);  // dotted, not solid
  EXPECT_EQ(kWhite, canvas.At(3, 3));
  // Inverting the same pixels twice brings back the old colours, so the rectangle must be
  // identical in both calls.
  ASSERT_TRUE(DrawFocusRect(canvas.Dc(), &r));
  EXPECT_EQ(48, canvas.Count(kWhite));
}

TEST(GdiDrawTest, SaveDcRestoresObjectsColoursAndOrigins) {
  GdiCanvas canvas(6, 6);
  HDC dc = canvas.Dc();
  HBRUSH red = CreateSolidBrush(kRed);
  int level = SaveDC(dc);
  ASSERT_EQ(1, level);
  HGDIOBJ before = SelectObject(dc, red);
  SetTextColor(dc, kBlue);
  SetViewportOrgEx(dc, 2, 2, nullptr);
  // The origin (2, 2) shifts this to device pixels 2 to 4, whose only interior pixel is (3, 3).
  Rectangle(dc, 0, 0, 3, 3);
  EXPECT_EQ(kRed, canvas.At(3, 3));  // drawn through the viewport origin
  EXPECT_FALSE(DeleteObject(red));   // still selected
  // -1 means the most recently saved state. Restoring it also puts the old brush back, which is
  // what frees red for deletion.
  ASSERT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(before, GetCurrentObject(dc, OBJ_BRUSH));
  EXPECT_EQ(kBlack, GetTextColor(dc));
  POINT origin{};
  GetViewportOrgEx(dc, &origin);
  EXPECT_EQ(0, origin.x);
  EXPECT_TRUE(DeleteObject(red));
  // The only saved level was used up above, so level 1 no longer exists.
  EXPECT_FALSE(RestoreDC(dc, 1));
}

TEST(GdiDrawTest, BottomUpAndTopDownSurfacesGetTheSamePixels) {
  GdiCanvas up(16, 16, true);
  GdiCanvas down(16, 16, false);
  // Runs one mixed scene on both row orders: dashed line, ellipse, polygon and focus rectangle. A
  // mistake in flipping rows would show up as a differing pixel.
  for (GdiCanvas* c : {&up, &down}) {
    HDC dc = c->Dc();
    HPEN dashed = CreatePen(PS_DOT, 1, kBlue);
    HGDIOBJ old = SelectObject(dc, dashed);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 15, 9);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    Ellipse(dc, 2, 3, 13, 12);
    POINT tri[] = {{1, 14}, {8, 10}, {14, 15}};
    Polygon(dc, tri, 3);
    RECT focus{3, 1, 9, 6};
    DrawFocusRect(dc, &focus);
    SelectObject(dc, old);
    DeleteObject(dashed);
  }
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(down.At(x, y), up.At(x, y)) << x << "," << y;
  // Guards against both canvases matching merely because nothing was drawn.
  EXPECT_EQ(kBlue, down.At(0, 0));
}
