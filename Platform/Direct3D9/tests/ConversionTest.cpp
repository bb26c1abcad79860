/*
 * Checks the D3DX surface loaders for format conversion, scaling, colour keys and refused
 * arguments, and ColorFill for its conversion to YUY2. The typical path writes A8R8G8B8 pixels,
 * loads them into a surface of the format under test, loads that back into A8R8G8B8 and compares
 * the outcome with reference maths done here in floating point. The video test also looks at the
 * stored bytes in between, using a table of sample positions, so an encoding error and a decoding
 * error show up apart. Each test owns its device and releases its surfaces at the end of its body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <Direct3D9/d3dx9.h>

#include "D3DTestSupport.h"

namespace {

// Reference BT.601 (studio range), computed in floating point.
struct Yuv {
  double y, u, v;
};
Yuv RefYuv(double r, double g, double b) {
  const double ey = 0.299 * r + 0.587 * g + 0.114 * b;
  return {16.0 + 219.0 * ey / 255.0, 128.0 + 224.0 * (b - ey) / (255.0 * 1.772), 128.0 + 224.0 * (r - ey) / (255.0 * 1.402)};
}
// Limits the value before rounding it, so the result fits one byte and RefArgb can shift it into
// place without spilling into the next channel.
int Clamp(double v) { return static_cast<int>(std::lround(std::min(255.0, std::max(0.0, v)))); }
// Inverse of RefYuv with opaque alpha. Green is not stored, so it is solved from the luma equation
// once the red and blue differences are known. Y = 235 with U = V = 128 gives c = 255 and no
// differences, hence white.
DWORD RefArgb(int y, int u, int v) {
  const double c = (y - 16) * 255.0 / 219.0, du = (u - 128) * 255.0 / 224.0, dv = (v - 128) * 255.0 / 224.0;
  const double r = c + 1.402 * dv, b = c + 1.772 * du;
  const double g = c - (0.299 * 1.402 * dv + 0.114 * 1.772 * du) / 0.587;
  return 0xff000000u | (Clamp(r) << 16) | (Clamp(g) << 8) | Clamp(b);
}

int Channel(DWORD p, int shift) { return (p >> shift) & 0xff; }
// Compares the four bytes one by one, alpha included, so a conversion that loses opacity fails as
// well. A plain difference of the two words would let a small error in red hide a large one in
// blue.
bool Near(DWORD a, DWORD b, int tolerance) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(Channel(a, s) - Channel(b, s)) > tolerance) return false;
  return true;
}

// Colours constant over 2 x 2 blocks, so that sub-sampled chroma is exact.
std::vector<DWORD> BlockPattern(UINT w, UINT h) {
  static const DWORD colours[] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff, 0xff000000, 0xff808080,
                                  0xff10eb80, 0xffc08040, 0xff3060a0, 0xffffff00, 0xff00ffff, 0xff7f1f3f};
  std::vector<DWORD> px(w * h);
  for (UINT y = 0; y < h; ++y)
    for (UINT x = 0; x < w; ++x) px[y * w + x] = colours[((y / 2) * (w / 2) + x / 2) % 12];
  return px;
}

// Expected A8R8G8B8 after a trip through an RGB format with the given channel bits.
DWORD Quantised(DWORD p, int rb, int gb, int bb) {
  // Rounds to the nearest of the 2^bits levels and spreads that level over 0..255 again. For 5
  // bits, 128 becomes level 16 of 31 (15.56 rounded) and returns as 132. With 8 bits the value
  // comes back unchanged.
  auto q = [](int v, int bits) {
    const int m = (1 << bits) - 1;
    const int n = static_cast<int>(std::lround(v * m / 255.0));
    return static_cast<int>(std::lround(n * 255.0 / m));
  };
  return 0xff000000u | (q(Channel(p, 16), rb) << 16) | (q(Channel(p, 8), gb) << 8) | q(Channel(p, 0), bb);
}

// Channel widths in bits for red, green and blue, as Quantised takes them. Alpha has no entry
// because Quantised expects it to be opaque after the trip.
struct RgbCase {
  D3DFORMAT format;
  int rb, gb, bb;
};

TEST(Conversion, RgbFormatsRoundTrip) {
  TestDevice t;
  const RgbCase cases[] = {{D3DFMT_A8R8G8B8, 8, 8, 8}, {D3DFMT_X8R8G8B8, 8, 8, 8}, {D3DFMT_R8G8B8, 8, 8, 8},
                           {D3DFMT_R5G6B5, 5, 6, 5},   {D3DFMT_X1R5G5B5, 5, 5, 5}};
  const UINT w = 16, h = 8;
  std::vector<DWORD> px(w * h);
  // The product is masked to 24 bits before the opaque alpha is added, so it cannot disturb the
  // top byte. Each step adds 0x0e234d, which moves the three channels at different speeds and
  // makes a swap of two channels visible.
  for (UINT i = 0; i < px.size(); ++i) px[i] = 0xff000000u | (i * 0x0002050bu * 7 & 0xffffff);
  IDirect3DSurface9* src = t.Surface(w, h, D3DFMT_A8R8G8B8);
  IDirect3DSurface9* back = t.Surface(w, h, D3DFMT_A8R8G8B8);
  WriteArgb(src, px);
  for (const RgbCase& c : cases) {
    SCOPED_TRACE(c.format);
    IDirect3DSurface9* mid = t.Surface(w, h, c.format);
    // The destination comes first and the source fourth. Both surfaces have the same size and no
    // filter is used, so each pixel is converted on its own and the comparison below sees no
    // scaling.
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(mid, nullptr, nullptr, src, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(back, nullptr, nullptr, mid, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    const std::vector<DWORD> out = ReadArgb(back);
    // A tolerance of 1 leaves room for another way of rounding. It is much smaller than a step of
    // a 5-bit channel, which is about 8, so a wrong level still fails.
    for (UINT i = 0; i < px.size(); ++i) ASSERT_TRUE(Near(out[i], Quantised(px[i], c.rb, c.gb, c.bb), 1)) << i;
    mid->Release();
  }
  // R5G6B5 and X1R5G5B5 keep their bit layouts: pure red is 0xF800 and 0xFC00.
  IDirect3DSurface9* s565 = t.Surface(2, 2, D3DFMT_R5G6B5);
  // The top bit of X1R5G5B5 carries no colour, yet it is expected to be set: 0x7C00 for red plus
  // 0x8000 gives 0xFC00.
  IDirect3DSurface9* s555 = t.Surface(2, 2, D3DFMT_X1R5G5B5);
  IDirect3DSurface9* red = t.Surface(2, 2, D3DFMT_A8R8G8B8);
  WriteArgb(red, std::vector<DWORD>(4, 0xffff0000));
  D3DXLoadSurfaceFromSurface(s565, nullptr, nullptr, red, nullptr, nullptr, D3DX_FILTER_NONE, 0);
  D3DXLoadSurfaceFromSurface(s555, nullptr, nullptr, red, nullptr, nullptr, D3DX_FILTER_NONE, 0);
  // The 16-bit pixel is stored low byte first, so 0xF800 reads as 00 f8.
  EXPECT_EQ(ReadBytes(s565, 2), (std::vector<BYTE>{0x00, 0xf8}));
  EXPECT_EQ(ReadBytes(s555, 2), (std::vector<BYTE>{0x00, 0xfc}));
  for (IDirect3DSurface9* s : {src, back, s565, s555, red}) s->Release();
}

// Where the Y, U and V of pixel (x, y) sit in a packed video surface.
struct YuvLayout {
  D3DFORMAT format;
  size_t (*y)(UINT x, UINT y, UINT w, UINT h);
  size_t (*u)(UINT x, UINT y, UINT w, UINT h);
  size_t (*v)(UINT x, UINT y, UINT w, UINT h);
};

// The offsets assume rows without padding. For w = 12 and h = 8, pixel (3, 1) in YUY2 has Y at 30,
// U at 29 and V at 31, while UYVY has them at 31, 28 and 30. YV12 puts the V plane at 96 and the U
// plane after it at 120. NV12 interleaves both from 96 on, so the same pixel finds U at 98 and V
// at 99.
const YuvLayout kLayouts[] = {
    {D3DFMT_YUY2, [](UINT x, UINT y, UINT w, UINT) -> size_t { return y * w * 2 + x * 2; },
     [](UINT x, UINT y, UINT w, UINT) -> size_t { return y * w * 2 + (x / 2) * 4 + 1; },
     [](UINT x, UINT y, UINT w, UINT) -> size_t { return y * w * 2 + (x / 2) * 4 + 3; }},
    {D3DFMT_UYVY, [](UINT x, UINT y, UINT w, UINT) -> size_t { return y * w * 2 + x * 2 + 1; },
     [](UINT x, UINT y, UINT w, UINT) -> size_t { return y * w * 2 + (x / 2) * 4; },
     [](UINT x, UINT y, UINT w, UINT) -> size_t { return y * w * 2 + (x / 2) * 4 + 2; }},
    {D3DFMT_YV12, [](UINT x, UINT y, UINT w, UINT) -> size_t { return y * w + x; },
     [](UINT x, UINT y, UINT w, UINT h) -> size_t { return w * h + (w / 2) * (h / 2) + (y / 2) * (w / 2) + x / 2; },
     [](UINT x, UINT y, UINT w, UINT h) -> size_t { return w * h + (y / 2) * (w / 2) + x / 2; }},
    {D3DFMT_NV12, [](UINT x, UINT y, UINT w, UINT) -> size_t { return y * w + x; },
     [](UINT x, UINT y, UINT w, UINT h) -> size_t { return w * h + (y / 2) * w + (x / 2) * 2; },
     [](UINT x, UINT y, UINT w, UINT h) -> size_t { return w * h + (y / 2) * w + (x / 2) * 2 + 1; }},
};

// The colours are constant over each chroma block, so averaging the block or picking one of its
// pixels gives the same U and V. The test therefore checks the matrix and the byte layout without
// depending on how chroma is sub-sampled.
TEST(Conversion, VideoFormatsMatchBt601) {
  TestDevice t;
  const UINT w = 12, h = 8;
  const std::vector<DWORD> px = BlockPattern(w, h);
  IDirect3DSurface9* src = t.Surface(w, h, D3DFMT_A8R8G8B8);
  IDirect3DSurface9* back = t.Surface(w, h, D3DFMT_A8R8G8B8);
  WriteArgb(src, px);
  for (const YuvLayout& l : kLayouts) {
    SCOPED_TRACE(l.format);
    IDirect3DSurface9* mid = t.Surface(w, h, l.format);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(mid, nullptr, nullptr, src, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    // The planar formats take 12 bits a pixel and the other two 16: for 12 x 8 pixels that is 96 *
    // 3 / 2 = 144 bytes against 96 * 4 / 2 = 192.
    const std::vector<BYTE> bytes = ReadBytes(mid, w * h * (l.format == D3DFMT_YV12 || l.format == D3DFMT_NV12 ? 3 : 4) / 2);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(back, nullptr, nullptr, mid, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    const std::vector<DWORD> out = ReadArgb(back);
    for (UINT y = 0; y < h; ++y) {
      for (UINT x = 0; x < w; ++x) {
        const DWORD p = px[y * w + x];
        const Yuv ref = RefYuv(Channel(p, 16), Channel(p, 8), Channel(p, 0));
        const int Y = bytes[l.y(x, y, w, h)], U = bytes[l.u(x, y, w, h)], V = bytes[l.v(x, y, w, h)];
        ASSERT_LE(std::abs(Y - ref.y), 1.0) << x << "," << y;
        ASSERT_LE(std::abs(U - ref.u), 1.0) << x << "," << y;
        ASSERT_LE(std::abs(V - ref.v), 1.0) << x << "," << y;
        // The reference is decoded from the bytes actually stored, not from the original colour.
        // Rounding during encoding is thereby left out, and a tolerance of 1 is enough for the
        // decoder.
        ASSERT_TRUE(Near(out[y * w + x], RefArgb(Y, U, V), 1)) << x << "," << y;
        // The whole trip needs more room, because one step of U alone moves blue by 1.772 * 255 /
        // 224, about 2.
        ASSERT_TRUE(Near(out[y * w + x], p, 3)) << x << "," << y;
      }
    }
    mid->Release();
  }
  src->Release();
  back->Release();
}

// A marker in the top-left corner stays there through every format and through scaling.
TEST(Conversion, MarkerStaysUpright) {
  TestDevice t;
  const UINT w = 16, h = 8;
  std::vector<DWORD> px(w * h, 0xff000000);
  for (UINT y = 0; y < 2; ++y)
    for (UINT x = 0; x < 4; ++x) px[y * w + x] = 0xffffffff;  // wide, short: not symmetric
  IDirect3DSurface9* src = t.Surface(w, h, D3DFMT_A8R8G8B8);
  WriteArgb(src, px);
  const D3DFORMAT formats[] = {D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                               D3DFMT_YUY2,     D3DFMT_UYVY,   D3DFMT_YV12,   D3DFMT_NV12};
  IDirect3DSurface9* back = t.Surface(w * 2, h * 2, D3DFMT_A8R8G8B8);
  for (D3DFORMAT f : formats) {
    SCOPED_TRACE(f);
    IDirect3DSurface9* mid = t.Surface(w, h, f);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(mid, nullptr, nullptr, src, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(back, nullptr, nullptr, mid, nullptr, nullptr, D3DX_FILTER_POINT, 0), D3D_OK);
    // A row of the result is w * 2 = 32 pixels long, so 1 * w * 2 + 7 means row 1, column 7. The
    // limits of 250 and 5 allow for rounding in the video formats. A vertical flip would turn the
    // bottom-left corner white and the top-left black.
    const std::vector<DWORD> out = ReadArgb(back);
    EXPECT_GE(Channel(out[0], 8), 250);                        // top-left is white
    EXPECT_GE(Channel(out[1 * w * 2 + 7], 8), 250);            // end of the marker
    EXPECT_LE(Channel(out[1 * w * 2 + 8], 8), 5);              // right of it
    EXPECT_LE(Channel(out[4 * w * 2 + 0], 8), 5);              // below it
    EXPECT_LE(Channel(out[(h * 2 - 1) * w * 2 + 0], 8), 5);    // bottom-left
    mid->Release();
  }
  src->Release();
  back->Release();
}

TEST(Conversion, LinearScalingOfAGradient) {
  TestDevice t;
  // Downscaling by two averages neighbours.
  IDirect3DSurface9* wide = t.Surface(256, 2, D3DFMT_A8R8G8B8);
  std::vector<DWORD> px(512);
  // The modulo restarts the ramp on the second row, so both rows are equal and vertical filtering
  // has no effect on the values.
  for (UINT i = 0; i < 512; ++i) px[i] = 0xff000000u | ((i % 256) * 0x010101u);
  WriteArgb(wide, px);
  IDirect3DSurface9* half = t.Surface(128, 2, D3DFMT_A8R8G8B8);
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(half, nullptr, nullptr, wide, nullptr, nullptr, D3DX_FILTER_LINEAR, 0), D3D_OK);
  std::vector<DWORD> out = ReadArgb(half);
  // Output pixel x covers source pixels 2x and 2x + 1, whose mean is 2x + 0.5. At x = 10 that is
  // the mean of 20 and 21.
  for (UINT x = 0; x < 128; ++x) EXPECT_NEAR(Channel(out[x], 0), 2.0 * x + 0.5, 1.0) << x;

  // Upscaling interpolates between pixel centres and clamps at the edges.
  IDirect3DSurface9* narrow = t.Surface(4, 1, D3DFMT_A8R8G8B8);
  WriteArgb(narrow, {0xff000000, 0xff404040, 0xff808080, 0xffc0c0c0});
  IDirect3DSurface9* big = t.Surface(8, 1, D3DFMT_A8R8G8B8);
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(big, nullptr, nullptr, narrow, nullptr, nullptr, D3DX_FILTER_LINEAR, 0), D3D_OK);
  out = ReadArgb(big);
  // Output pixel x samples the source at (x + 0.5) / 2 - 0.5. For x = 1 that is 0.25, a quarter of
  // the way from 0 to 64, hence 16. For x = 0 and x = 7 the positions -0.25 and 3.25 lie outside
  // the centres and take the edge pixels 0 and 192.
  const int expected[] = {0, 16, 48, 80, 112, 144, 176, 192};
  for (UINT x = 0; x < 8; ++x) EXPECT_NEAR(Channel(out[x], 0), expected[x], 1) << x;
  // Point sampling repeats pixels instead.
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(big, nullptr, nullptr, narrow, nullptr, nullptr, D3DX_FILTER_POINT, 0), D3D_OK);
  out = ReadArgb(big);
  EXPECT_EQ(Channel(out[2], 0), 0x40);
  EXPECT_EQ(Channel(out[3], 0), 0x40);
  // No filter copies the corner and leaves the rest transparent black.
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(big, nullptr, nullptr, narrow, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
  out = ReadArgb(big);
  EXPECT_EQ(out[3], 0xffc0c0c0u);
  // The surface still held the point-sampled picture, so a zero here shows that the load cleared
  // the part that the source does not cover.
  EXPECT_EQ(out[4], 0u);
  for (IDirect3DSurface9* s : {wide, half, narrow, big}) s->Release();
}

// Shrinking by four: bilinear samples between two pixels and misses a thin stripe, the box filter
// averages the whole covered area.
TEST(Conversion, BoxFilterAveragesWhenShrinking) {
  TestDevice t;
  IDirect3DSurface9* stripes = t.Surface(16, 4, D3DFMT_A8R8G8B8);
  std::vector<DWORD> px(64);
  // The width of 16 is a multiple of 4, so the white pixels line up as columns 0, 4, 8 and 12 in
  // each row.
  for (UINT i = 0; i < 64; ++i) px[i] = (i % 4 == 0) ? 0xffffffffu : 0xff000000u;
  WriteArgb(stripes, px);
  IDirect3DSurface9* small = t.Surface(4, 1, D3DFMT_A8R8G8B8);
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(small, nullptr, nullptr, stripes, nullptr, nullptr, D3DX_FILTER_BOX, 0), D3D_OK);
  for (DWORD p : ReadArgb(small)) {
    // Each output pixel covers a 4 x 4 area with 4 white pixels out of 16, and 255 / 4 = 63.75.
    // Alpha is 255 in both colours and has to survive the averaging.
    EXPECT_NEAR(Channel(p, 0), 64, 1);
    EXPECT_EQ(Channel(p, 24), 255);
  }
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(small, nullptr, nullptr, stripes, nullptr, nullptr, D3DX_FILTER_LINEAR, 0), D3D_OK);
  // The first output pixel samples at 0.5 * 4 - 0.5 = 1.5, between columns 1 and 2, which are both
  // black. The other three fall between black columns in the same way.
  for (DWORD p : ReadArgb(small)) EXPECT_EQ(Channel(p, 0), 0);
  // Enlarging with the default filter interpolates like the linear one.
  IDirect3DSurface9* narrow = t.Surface(4, 1, D3DFMT_A8R8G8B8);
  WriteArgb(narrow, {0xff000000, 0xff404040, 0xff808080, 0xffc0c0c0});
  IDirect3DSurface9* big = t.Surface(8, 1, D3DFMT_A8R8G8B8);
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(big, nullptr, nullptr, narrow, nullptr, nullptr, D3DX_DEFAULT, 0), D3D_OK);
  EXPECT_NEAR(Channel(ReadArgb(big)[2], 0), 48, 1);
  for (IDirect3DSurface9* s : {stripes, small, narrow, big}) s->Release();
}

TEST(Conversion, RectanglesColourKeyAndBadInput) {
  TestDevice t;
  IDirect3DSurface9* src = t.Surface(4, 4, D3DFMT_A8R8G8B8);
  IDirect3DSurface9* dst = t.Surface(8, 8, D3DFMT_A8R8G8B8);
  std::vector<DWORD> px(16, 0xff00ff00);
  // Index 5 is pixel (1, 1) of the 4-pixel-wide source, the first one inside the source rectangle
  // below.
  px[5] = 0xffff00ff;
  WriteArgb(src, px);
  WriteArgb(dst, std::vector<DWORD>(64, 0xff0000ff));
  // Right and bottom are exclusive, so both rectangles are 2 x 2 and nothing is scaled. Source (1,
  // 1) lands on (4, 4) and source (2, 2) on (5, 5).
  const RECT sr{1, 1, 3, 3}, dr{4, 4, 6, 6};
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(dst, nullptr, &dr, src, nullptr, &sr, D3DX_FILTER_NONE, 0xffff00ff), D3D_OK);
  EXPECT_EQ(PixelAt(dst, 4, 4), 0u);          // keyed out
  EXPECT_EQ(PixelAt(dst, 5, 5), 0xff00ff00u);  // copied
  EXPECT_EQ(PixelAt(dst, 3, 3), 0xff0000ffu);  // outside the rectangle: untouched
  // Reaches column and row 8 of an 8 x 8 surface. The load is expected to refuse it rather than
  // clip it.
  const RECT outside{6, 6, 9, 9};
  EXPECT_EQ(D3DXLoadSurfaceFromSurface(dst, nullptr, &outside, src, nullptr, nullptr, D3DX_FILTER_NONE, 0),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXLoadSurfaceFromSurface(dst, nullptr, nullptr, src, nullptr, nullptr, 0x77, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXLoadSurfaceFromSurface(dst, nullptr, nullptr, nullptr, nullptr, nullptr, D3DX_DEFAULT, 0),
            D3DERR_INVALIDCALL);
  IDirect3DSurface9* nv12 = t.Surface(8, 8, D3DFMT_NV12);
  // The size equals that of the source rectangle and lies inside the surface, which leaves the odd
  // left edge as the reason for refusal: it would split a pair of pixels that share one chroma
  // sample.
  const RECT odd{1, 0, 3, 2};
  EXPECT_EQ(D3DXLoadSurfaceFromSurface(nv12, nullptr, &odd, src, nullptr, &sr, D3DX_FILTER_NONE, 0), D3DERR_INVALIDCALL);
  for (IDirect3DSurface9* s : {src, dst, nv12}) s->Release();
}

TEST(Conversion, LoadFromMemoryReadsPlanarLayouts) {
  TestDevice t;
  // A 4 x 2 NV12 picture with a row pitch of 8: luma 16 and 235, neutral chroma.
  std::vector<BYTE> mem(8 * 2 + 8, 0);
  for (int x = 0; x < 4; ++x) {
    mem[x] = 16;
    mem[8 + x] = 235;
  }
  // Two U, V pairs serve the four columns. With chroma at 128, luma 16 decodes to black and 235 to
  // white.
  mem[16] = mem[17] = mem[18] = mem[19] = 128;
  IDirect3DSurface9* dst = t.Surface(4, 2, D3DFMT_X8R8G8B8);
  const RECT r{0, 0, 4, 2};
  ASSERT_EQ(D3DXLoadSurfaceFromMemory(dst, nullptr, nullptr, mem.data(), D3DFMT_NV12, 8, nullptr, &r, D3DX_FILTER_NONE, 0),
            D3D_OK);
  EXPECT_EQ(PixelAt(dst, 0, 0), 0xff000000u);
  EXPECT_EQ(PixelAt(dst, 3, 1), 0xffffffffu);
  EXPECT_EQ(D3DXLoadSurfaceFromMemory(dst, nullptr, nullptr, mem.data(), D3DFMT_NV12, 2, nullptr, &r, D3DX_FILTER_NONE, 0),
            D3DERR_INVALIDCALL);  // pitch shorter than a row
  // Without a source rectangle the loader cannot know the size of the picture, since raw memory
  // has no description to ask.
  EXPECT_EQ(D3DXLoadSurfaceFromMemory(dst, nullptr, nullptr, mem.data(), D3DFMT_NV12, 8, nullptr, nullptr, D3DX_FILTER_NONE, 0),
            D3DERR_INVALIDCALL);
  dst->Release();
}

TEST(ColorFill, ConvertsTheColourToVideoFormats) {
  TestDevice t;
  // ColorFill takes a default-pool surface here; one in system memory is refused, as the pool
  // tests of the device show.
  IDirect3DSurface9* s = t.Surface(4, 2, D3DFMT_YUY2, D3DPOOL_DEFAULT);
  ASSERT_EQ(t.device->ColorFill(s, nullptr, 0xffffffff), D3D_OK);
  // Four bytes hold one pair of pixels in the order Y, U, Y, V. White is luma 235 with neutral
  // chroma.
  EXPECT_EQ(ReadBytes(s, 4), (std::vector<BYTE>{235, 128, 235, 128}));
  s->Release();
}

}  // namespace
