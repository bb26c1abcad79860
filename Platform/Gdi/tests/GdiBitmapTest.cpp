/*
 * Checks how bitmaps and their pixel memory behave through the GDI calls and through ImageSurface.
 * Most tests write pixels by one route and read them back by another, such as SetPixel against the
 * mapped bytes or SetDIBits against the canvas memory, so that row order and channel order are
 * both pinned down. The rest cover who may select or delete a bitmap and when a snapshot reuses
 * its picture.
 */
#include <Win32/MemoryApi.h>
#include <gtest/gtest.h>

#include "GdiCanvas.h"

#include <Gdi/ImageSurface.h>

TEST(GdiBitmapTest, DibSectionOnAMappingUsesTheMappedBytes) {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
  ASSERT_NE(nullptr, mapping);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 2, 1, 32, BI_RGB, 32, 0, 0, 0, 0};
  void* bits = nullptr;
  // The pixels start 16 bytes into the mapping. The view below maps from offset 0 and counts in
  // 4-byte units, so the bitmap's first pixel is view[4].
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, mapping, 16);
  ASSERT_NE(nullptr, dib);
  auto* view = static_cast<uint32_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  SetPixel(dc, 0, 1, RGB(1, 2, 3));  // bottom row: first row in memory
  // COLORREF keeps red in the low byte, while a 32-bit DIB pixel keeps blue there, so RGB(1, 2, 3)
  // is stored as 0x010203. The mask leaves the unused top byte out of the comparison.
  EXPECT_EQ(0x010203u, view[4] & 0xFFFFFF);
  EXPECT_EQ(0x010203u, static_cast<uint32_t*>(bits)[0] & 0xFFFFFF);

  DIBSECTION ds{};
  ASSERT_EQ(static_cast<int>(sizeof(DIBSECTION)), GetObjectW(dib, sizeof(ds), &ds));
  EXPECT_EQ(mapping, ds.dshSection);
  EXPECT_EQ(16u, ds.dsOffset);
  EXPECT_EQ(4, ds.dsBm.bmWidth);
  EXPECT_EQ(16, ds.dsBm.bmWidthBytes);
  EXPECT_EQ(bits, ds.dsBm.bmBits);

  // bits still holds the first section's address here, so the null check below proves that a
  // failed call clears the pointer. It has to come after the checks that use bits.
  BITMAPINFO unsupported = info;
  unsupported.bmiHeader.biBitCount = 8;
  EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &unsupported, DIB_RGB_COLORS, &bits, nullptr, 0));
  EXPECT_EQ(nullptr, bits);

  // The bitmap must leave the DC before it can be deleted, and it goes before the mapping that
  // holds its pixels.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
}

TEST(GdiBitmapTest, ABitmapIsSelectedIntoOneDcAndCannotBeDeletedThere) {
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 8, 8);
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(nullptr);
  HGDIOBJ original = SelectObject(first, bitmap);
  ASSERT_NE(nullptr, original);
  EXPECT_EQ(OBJ_BITMAP, GetObjectType(original));
  // The refused selection must leave the bitmap in the first DC, which is why the delete below
  // fails as well.
  EXPECT_EQ(nullptr, SelectObject(second, bitmap));
  EXPECT_FALSE(DeleteObject(bitmap));
  SelectObject(first, original);
  EXPECT_NE(nullptr, SelectObject(second, bitmap));
  SelectObject(second, original);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(0u, GetObjectType(bitmap));
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));  // stock objects survive
  EXPECT_EQ(OBJ_PEN, GetObjectType(GetStockObject(BLACK_PEN)));
  DeleteDC(first);
  DeleteDC(second);
}

TEST(GdiBitmapTest, DibRowsRoundTripThroughGetAndSetDIBits) {
  GdiCanvas canvas(3, 2);
  SetPixel(canvas.Dc(), 2, 0, kRed);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, -2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Three pixels of 3 bytes make 9, and DIB rows are padded to a multiple of 4, hence 12 bytes a
  // row.
  uint8_t rows[2][12] = {};
  ASSERT_EQ(2, GetDIBits(canvas.Dc(), canvas.Bitmap(), 0, 2, rows, &info, DIB_RGB_COLORS));
  // Pixel 2 starts at byte 6, so its red is byte 8. Row 1 was never drawn on and stays white.
  EXPECT_EQ(0, rows[0][6]);  // top-down 24-bit: blue, green, red
  EXPECT_EQ(255, rows[0][8]);
  EXPECT_EQ(255, rows[1][0]);

  // The bytes go in as blue, green, red, so 9, 8, 7 must come back as RGB(7, 8, 9).
  rows[1][0] = 9, rows[1][1] = 8, rows[1][2] = 7;
  ASSERT_EQ(2, SetDIBits(canvas.Dc(), canvas.Bitmap(), 0, 2, rows, &info, DIB_RGB_COLORS));
  EXPECT_EQ(RGB(7, 8, 9), canvas.At(0, 1));
  EXPECT_EQ(kRed, canvas.At(2, 0));
}

TEST(GdiBitmapTest, StretchDIBitsDrawsTopDownRowsAsTheSameBottomUpRows) {
  // A 4x2 picture, top row red green blue white, bottom row cyan magenta yellow black.
  const uint32_t top[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const uint32_t bottom[4] = {0x00FFFF, 0xFF00FF, 0xFFFF00, 0x000000};
  uint32_t topDown[8], bottomUp[8];
  for (int i = 0; i < 4; ++i) {
    // Both arrays hold the same picture; only the order of the two rows in memory differs.
    topDown[i] = bottomUp[4 + i] = top[i];
    topDown[4 + i] = bottomUp[i] = bottom[i];
  }
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  BITMAPINFO upInfo = info;
  upInfo.bmiHeader.biHeight = 2;

  struct Case {
    const char* what;
    int x, y, width, height, sx, sy, swidth, sheight;
    COLORREF atOrigin;  // the canvas pixel at (x, y)
  };
  // In "mirrored", a width of -4 from x = 4 runs leftwards, so the first source pixel, red, lands
  // at x = 4. "A part" starts at column 1 of the bottom row, which is magenta.
  const Case cases[] = {
      {"whole, one to one", 1, 1, 4, 2, 0, 0, 4, 2, RGB(255, 0, 0)},
      {"a part", 2, 1, 2, 1, 1, 1, 2, 1, RGB(255, 0, 255)},
      {"stretched", 0, 0, 8, 4, 0, 0, 4, 2, RGB(255, 0, 0)},
      {"mirrored", 4, 0, -4, 2, 0, 0, 4, 2, RGB(255, 0, 0)},
      {"a source beyond the picture", 0, 0, 4, 2, 2, 0, 4, 2, RGB(0, 0, 255)},
  };
  for (const Case& c : cases) {
    GdiCanvas fromTopDown(10, 6, false), fromBottomUp(10, 6, false);
    // The result is the number of source rows, not of rows drawn: "stretched" fills 4 rows and
    // returns 2.
    EXPECT_EQ(c.sheight, StretchDIBits(fromTopDown.Dc(), c.x, c.y, c.width, c.height, c.sx, c.sy, c.swidth, c.sheight,
                                       topDown, &info, DIB_RGB_COLORS, SRCCOPY))
        << c.what;
    // A bottom-up DIB's source y counts from its bottom row.
    EXPECT_EQ(c.sheight, StretchDIBits(fromBottomUp.Dc(), c.x, c.y, c.width, c.height, c.sx, 2 - c.sy - c.sheight,
                                       c.swidth, c.sheight, bottomUp, &upInfo, DIB_RGB_COLORS, SRCCOPY))
        << c.what;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) ASSERT_EQ(fromBottomUp.At(x, y), fromTopDown.At(x, y)) << c.what << " at " << x << "," << y;
    EXPECT_EQ(c.atOrigin, fromTopDown.At(c.x, c.y)) << c.what;
  }
}

TEST(GdiBitmapTest, SnapshotIntoFillsAPictureOfTheSameSizeInPlace) {
  QImage pixels(3, 2, QImage::Format_RGB32);
  pixels.fill(qRgb(10, 20, 30));
  ImageSurface surface(pixels);
  // Drops the test's own reference to the shared pixel data, leaving the surface to stand without
  // it.
  pixels = QImage();
  QImage shown;
  surface.SnapshotInto(shown);
  ASSERT_EQ(QSize(3, 2), shown.size());
  EXPECT_EQ(qRgb(10, 20, 30), shown.pixel(2, 1));
  // constBits doesn't detach, so comparing this address later shows whether the same buffer was
  // filled again.
  const uchar* bytes = shown.constBits();

  {
    SurfacePainter painter;
    ASSERT_TRUE(surface.BeginPaint(painter));
    painter.fillRect(1, 1, 1, 1, QColor(200, 100, 0));
  }
  surface.SnapshotInto(shown);
  EXPECT_EQ(bytes, shown.constBits()) << "the same picture, filled anew";
  EXPECT_EQ(qRgb(200, 100, 0), shown.pixel(1, 1));
  EXPECT_EQ(qRgb(10, 20, 30), shown.pixel(2, 1));
  EXPECT_EQ(surface.Snapshot(), shown);

  // A picture shared with another image is not written over: that one keeps what it showed.
  const QImage kept = shown;
  {
    SurfacePainter painter;
    ASSERT_TRUE(surface.BeginPaint(painter));
    painter.fillRect(0, 0, 1, 1, QColor(0, 0, 255));
  }
  // kept shares its data with shown, so the new pixels have to go into a separate buffer for kept
  // to stay unchanged.
  surface.SnapshotInto(shown);
  EXPECT_EQ(qRgb(0, 0, 255), shown.pixel(0, 0));
  EXPECT_EQ(qRgb(10, 20, 30), kept.pixel(0, 0));
}
