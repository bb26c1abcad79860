/*
 * Tests Bitmap storage: wrapping the caller's memory, locking pixels, rotating, stretching, and
 * converting to and from GDI bitmaps and resources. The pictures are tiny and have distinct
 * values, so one wrong row order, channel order or stride shows up in a single pixel. Several
 * tests check the caller's memory as well as the Bitmap, because some operations must write
 * through to it and others must leave it alone. Drawing happens in inner blocks, so the Graphics
 * is gone before the result is read.
 */
#include <Win32/Resources.h>

#include <vector>

#include "GdiplusTestSupport.h"

using namespace Gdiplus;

namespace {
ARGB PixelOf(Bitmap& b, int x, int y) {
  Color c;
  EXPECT_EQ(Ok, b.GetPixel(x, y, &c));
  return c.GetValue();
}

BITMAPINFO Header32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // The sign gives the row order: positive is bottom-up, negative is top-down.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}
}  // namespace

TEST_F(GdiplusTest, BottomUpDibIsReadAndDrawnInPlace) {
  // 2 x 3 picture, bottom-up: memory row 0 is the picture's last row.
  std::vector<uint32_t> bits = {0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000};
  BITMAPINFO info = Header32(2, 3);
  Bitmap wrapper(&info, bits.data());
  ASSERT_EQ(Ok, wrapper.GetLastStatus());
  EXPECT_EQ(PixelFormat32bppRGB, wrapper.GetPixelFormat());
  // Picture row 0 is the last memory row, which starts at bits[4].
  EXPECT_EQ(0xFFFF0000u, PixelOf(wrapper, 0, 0));
  EXPECT_EQ(0xFF0000FFu, PixelOf(wrapper, 1, 2));

  BitmapData data;
  ASSERT_EQ(Ok, wrapper.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppRGB, &data));
  // Two pixels of four bytes, negative because the next picture row lies lower in memory. Starting
  // at bits[4], two steps of -8 bytes reach bits[0], the bottom row.
  EXPECT_EQ(-8, data.Stride);
  EXPECT_EQ(static_cast<void*>(&bits[4]), data.Scan0);
  // A bitmap holds one lock at a time; this second one must fail and leave the first in force.
  EXPECT_EQ(WrongState, wrapper.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppRGB, &data));
  ASSERT_EQ(Ok, wrapper.UnlockBits(&data));

  {
    Graphics g(&wrapper);
    ASSERT_EQ(Ok, g.GetLastStatus());
    // A single pixel, so its neighbour bits[5] shows that nothing else was touched.
    Bitmap black(1, 1, PixelFormat32bppARGB);
    black.SetPixel(0, 0, Color(255, 0, 0, 0));
    ASSERT_EQ(Ok, g.DrawImage(&black, 0, 0));
  }
  EXPECT_EQ(0xFF000000u, bits[4] | 0xFF000000u);  // top-left pixel lives in the last memory row
  EXPECT_EQ(0xFFFF0000u, bits[5]);
}

TEST_F(GdiplusTest, RotateFlipTurnsThePictureButNotTheCallersMemory) {
  std::vector<uint32_t> bits = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006};
  std::vector<uint32_t> before = bits;
  // The stride is 3 pixels of 4 bytes. Memory holds 1 2 3 over 4 5 6, and flipping vertically
  // brings 4 to the top left.
  Bitmap wrapped(3, 2, 12, PixelFormat32bppRGB, reinterpret_cast<BYTE*>(bits.data()));
  ASSERT_EQ(Ok, wrapped.RotateFlip(RotateNoneFlipY));
  EXPECT_EQ(before, bits);
  EXPECT_EQ(0xFF000004u, PixelOf(wrapped, 0, 0));

  // Expected corners follow from 1 2 3 over 4 5 6. A quarter turn clockwise gives the rows 4 1, 5
  // 2 and 6 3, so 4 is at the top left; flipping that horizontally brings 1 there. Quarter turns
  // also swap the width from 3 to 2.
  struct Case {
    RotateFlipType type;
    UINT width;
    ARGB topLeft;
  } cases[] = {{Rotate90FlipNone, 2, 0xFF000004}, {Rotate180FlipNone, 3, 0xFF000006},
               {Rotate270FlipNone, 2, 0xFF000003}, {RotateNoneFlipX, 3, 0xFF000003},
               {Rotate90FlipX, 2, 0xFF000001}};
  for (const Case& c : cases) {
    // Wraps the same memory for each case, which works because turning a picture leaves that
    // memory alone.
    Bitmap b(3, 2, 12, PixelFormat32bppRGB, reinterpret_cast<BYTE*>(before.data()));
    ASSERT_EQ(Ok, b.RotateFlip(c.type)) << c.type;
    EXPECT_EQ(c.width, b.GetWidth()) << c.type;
    EXPECT_EQ(c.topLeft, PixelOf(b, 0, 0)) << c.type;
  }
}

TEST_F(GdiplusTest, LockBitsConvertsFormatsBothWays) {
  Bitmap b(4, 2, PixelFormat32bppARGB);
  b.SetPixel(1, 1, Color(255, 10, 20, 30));
  Rect area(1, 1, 2, 1);
  BitmapData data;
  // Two pixels of three bytes make 6, rounded up to a stride of 8. Read and write together mean
  // the buffer is filled now and converted back on unlocking.
  ASSERT_EQ(Ok, b.LockBits(&area, ImageLockModeRead | ImageLockModeWrite, PixelFormat24bppRGB, &data));
  EXPECT_EQ(PixelFormat24bppRGB, data.PixelFormat);
  EXPECT_EQ(8, data.Stride);  // rows padded to four bytes
  BYTE* p = static_cast<BYTE*>(data.Scan0);
  EXPECT_EQ(30, p[0]);  // blue, green, red
  EXPECT_EQ(10, p[2]);
  // Bytes 3 to 5 are the second pixel, (2, 1), again as blue, green, red. The format has no alpha,
  // so the pixel comes back opaque.
  p[3] = 200, p[4] = 100, p[5] = 50;
  ASSERT_EQ(Ok, b.UnlockBits(&data));
  EXPECT_EQ(Color::MakeARGB(255, 50, 100, 200), PixelOf(b, 2, 1));

  // Columns 3 and 4 are asked for, but the last column is 3. The refused lock takes no hold, so
  // the unlock after it is WrongState.
  Rect outside(3, 0, 2, 1);
  EXPECT_EQ(InvalidParameter, b.LockBits(&outside, ImageLockModeRead, PixelFormat32bppARGB, &data));
  EXPECT_EQ(WrongState, b.UnlockBits(&data));

  std::vector<uint32_t> mine(4 * 2, 0);
  BitmapData user;
  // With the user buffer flag the caller supplies memory and stride before locking: 4 pixels of 4
  // bytes make 16. Pixel (1, 1) is then at index 1 * 4 + 1 = 5.
  user.Scan0 = mine.data();
  user.Stride = 16;
  ASSERT_EQ(Ok, b.LockBits(nullptr, ImageLockModeRead | ImageLockModeUserInputBuf, PixelFormat32bppARGB, &user));
  EXPECT_EQ(0xFF0A141Eu, mine[5]);
  ASSERT_EQ(Ok, b.UnlockBits(&user));
}

TEST_F(GdiplusTest, DrawImageStretchesAndTakesSourceRectangles) {
  Bitmap src(2, 2, PixelFormat32bppARGB);
  src.SetPixel(0, 0, Color(255, 0, 0));
  src.SetPixel(1, 0, Color(0, 255, 0));
  src.SetPixel(0, 1, Color(0, 0, 255));
  src.SetPixel(1, 1, Color(255, 255, 255));

  Bitmap dst(4, 4, PixelFormat32bppRGB);
  {
    Graphics g(&dst);
    // Nearest neighbour turns source pixels into solid 2x2 blocks; smoothing would mix colours at
    // the edges and make exact checks impossible.
    ASSERT_EQ(Ok, g.SetInterpolationMode(InterpolationModeNearestNeighbor));
    ASSERT_EQ(Ok, g.DrawImage(&src, Rect(0, 0, 4, 4)));
  }
  EXPECT_EQ(0xFFFF0000u, PixelOf(dst, 1, 1));
  EXPECT_EQ(0xFF00FF00u, PixelOf(dst, 2, 1));
  EXPECT_EQ(0xFF0000FFu, PixelOf(dst, 1, 2));
  EXPECT_EQ(0xFFFFFFFFu, PixelOf(dst, 3, 3));

  // Source rectangle (1, 0, 1, 2) drawn at the origin in pixel units.
  Bitmap part(1, 2, PixelFormat32bppARGB);
  {
    Graphics g(&part);
    // Takes the right column of the source, green above white.
    ASSERT_EQ(Ok, g.DrawImage(&src, 0, 0, 1, 0, 1, 2, UnitPixel));
    EXPECT_EQ(NotImplemented, g.DrawImage(&src, 0, 0, 1, 0, 1, 2, UnitInch));
  }
  EXPECT_EQ(0xFF00FF00u, PixelOf(part, 0, 0));
  EXPECT_EQ(0xFFFFFFFFu, PixelOf(part, 0, 1));

  // Whole-picture scaling with the default interpolation keeps flat colours.
  Bitmap wide(1920, 1080, PixelFormat32bppRGB);
  {
    Graphics g(&wide);
    g.Clear(Color(255, 40, 80, 120));
  }
  Bitmap thumb(640, 360, PixelFormat32bppRGB);
  {
    Graphics g(&thumb);
    // Scales down by 3 in both directions. Averaging equal pixels must give the same colour, so
    // any drift is an error.
    ASSERT_EQ(Ok, g.DrawImage(&wide, Rect(0, 0, 640, 360), 0, 0, 1920, 1080, UnitPixel));
  }
  EXPECT_EQ(Color::MakeARGB(255, 40, 80, 120), PixelOf(thumb, 320, 180));
}

TEST_F(GdiplusTest, GraphicsKeepsTheImageBusy) {
  Bitmap b(4, 4, PixelFormat32bppARGB);
  Graphics* g = Graphics::FromImage(&b);
  // Turning would replace the pixels the Graphics is drawing on, so it is refused until the
  // Graphics is deleted.
  EXPECT_EQ(ObjectBusy, b.RotateFlip(Rotate90FlipNone));
  delete g;
  EXPECT_EQ(Ok, b.RotateFlip(Rotate90FlipNone));
}

TEST_F(GdiplusTest, HbitmapConversionsBothWays) {
  BITMAPINFO info = Header32(3, -2);  // top-down DIB section
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, section);
  // Index 4 is row 1, column 1 of a picture 3 wide. The top byte is zero, yet the pixel must read
  // back opaque.
  static_cast<uint32_t*>(bits)[4] = 0x00123456;

  Bitmap fromGdi(section, nullptr);
  ASSERT_EQ(Ok, fromGdi.GetLastStatus());
  EXPECT_EQ(0xFF123456u, PixelOf(fromGdi, 1, 1));
  static_cast<uint32_t*>(bits)[4] = 0;  // GDI+ keeps its own copy
  EXPECT_EQ(0xFF123456u, PixelOf(fromGdi, 1, 1));

  Bitmap translucent(2, 1, PixelFormat32bppARGB);
  // Fully transparent white: none of it may show, so the given background 200, 100, 50 (C8, 64, 32
  // in hex) is expected in its place.
  translucent.SetPixel(0, 0, Color(0, 255, 255, 255));
  translucent.SetPixel(1, 0, Color(255, 1, 2, 3));
  HBITMAP back = nullptr;
  ASSERT_EQ(Ok, translucent.GetHBITMAP(Color(255, 200, 100, 50), &back));
  BITMAPINFO query = Header32(2, -1);
  uint32_t out[2] = {0, 0};
  // GetDIBits returns the number of rows copied, here one. The top byte of the pixels is masked
  // off below, as it carries no colour.
  ASSERT_EQ(1, GetDIBits(nullptr, back, 0, 1, out, &query, DIB_RGB_COLORS));
  EXPECT_EQ(0x00C86432u, out[0] & 0xFFFFFF);  // the background shows through
  EXPECT_EQ(0x00010203u, out[1] & 0xFFFFFF);
  // The handle from GetHBITMAP belongs to the caller.
  DeleteObject(back);
  DeleteObject(section);
}

TEST_F(GdiplusTest, BitmapFromAPalettedResource) {
  Bitmap b(static_cast<HINSTANCE>(nullptr), MAKEINTRESOURCEW(130));
  ASSERT_EQ(Ok, b.GetLastStatus());
  ASSERT_EQ(2u, b.GetWidth());
  // The four corners differ, so a wrong row order or a wrong colour lookup would show.
  EXPECT_EQ(0xFFFF0000u, PixelOf(b, 0, 0));
  EXPECT_EQ(0xFF00FF00u, PixelOf(b, 1, 0));
  EXPECT_EQ(0xFF0000FFu, PixelOf(b, 0, 1));
  EXPECT_EQ(0xFFFFFFFFu, PixelOf(b, 1, 1));
  // An id without a bitmap must give an error status, not an empty picture.
  Bitmap missing(static_cast<HINSTANCE>(nullptr), MAKEINTRESOURCEW(131));
  EXPECT_EQ(InvalidParameter, missing.GetLastStatus());
}
