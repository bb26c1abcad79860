// Golden pictures through the conversion routines: a 4x4 picture whose rows are red, red, white and
// black, given as bottom-up and top-down RGB32, to each YUV layout and back. Random pictures, large
// enough to be split between cores and of widths the vector loops do not divide, against the
// formulas evaluated pixel by pixel.
#include <ColorSpace/ColorConverter.h>
#include <DirectShow/VfwMsgs.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr int W = 4, H = 4;
struct Rgb { uint8_t r, g, b; };
// Rows 0 and 1 match, while white and black share a chroma row; both are grey, so their chroma is
// 128 either way.
const Rgb kRows[H] = {{255, 0, 0}, {255, 0, 0}, {255, 255, 255}, {0, 0, 0}};
// Y, U, V of each row: red 81/90/239, white 235/128/128, black 16/128/128.
const uint8_t kY[H] = {81, 81, 235, 16};
// Red gives U = -0.148 * 255 + 128 = 90.26 and V = 0.439 * 255 + 128 = 239.945, both truncated.
const uint8_t kU[H / 2] = {90, 128};  // chroma of rows 0 and 2
const uint8_t kV[H / 2] = {239, 128};
// Back to RGB: red comes back as 252/0/0, white as 254, black (with white chroma) as 0.
const Rgb kBack[H] = {{252, 0, 0}, {252, 0, 0}, {254, 254, 254}, {0, 0, 0}};

std::vector<uint8_t> Rgb32Picture(bool topDown) {
  std::vector<uint8_t> p(W * H * 4);
  for (int r = 0; r < H; ++r) {
    // A bottom-up picture keeps its first row last in memory, so picture row 0 goes to memory row
    // 3.
    const int memRow = topDown ? r : H - 1 - r;
    for (int x = 0; x < W; ++x) {
      uint8_t* px = &p[(memRow * W + x) * 4];
      px[0] = kRows[r].b;
      px[1] = kRows[r].g;
      px[2] = kRows[r].r;
      // A nonzero filler, so a conversion that let the fourth byte into its sums would give other
      // samples.
      px[3] = 0x55;
    }
  }
  return p;
}

// Builds the expected bytes from the constants, not from the formulas. Row order is no parameter,
// because the YUV side is top-down whichever way the RGB rows run.
std::vector<uint8_t> ExpectedYuv(PixelLayout layout) {
  std::vector<uint8_t> out;
  if (layout == PixelLayout::YUY2) {
    for (int r = 0; r < H; ++r)
      for (int j = 0; j < W / 2; ++j) {
        // YUY2 takes the chroma of each pixel pair's first pixel on every row.
        const uint8_t u = r < 2 ? 90 : 128, v = r < 2 ? 239 : 128;
        out.insert(out.end(), {kY[r], u, kY[r], v});
      }
    return out;
  }
  // The planar layouts and NV12 begin with the same full-size luma plane; they differ in how the
  // chroma after it is arranged.
  for (int r = 0; r < H; ++r) out.insert(out.end(), W, kY[r]);
  if (layout == PixelLayout::NV12) {
    for (int k = 0; k < H / 2; ++k)
      for (int j = 0; j < W / 2; ++j) out.insert(out.end(), {kU[k], kV[k]});
    return out;
  }
  const bool yv12 = layout == PixelLayout::YV12;
  for (int plane = 0; plane < 2; ++plane) {
    // True when this plane holds U: the first plane for I420, the second for YV12, which stores V
    // first.
    const bool u = (plane == 0) != yv12;
    for (int k = 0; k < H / 2; ++k) out.insert(out.end(), W / 2, u ? kU[k] : kV[k]);
  }
  return out;
}

ColorConverter Converter(PixelLayout in, PixelLayout out, bool topDown) {
  ColorConverter c;
  // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns
  // a value.
  EXPECT_TRUE(c.Select(in, out));
  c.Geometry() = ConversionGeometry{W, H, W, H, topDown ? TRUE : FALSE};
  return c;
}

struct Case {
  PixelLayout layout;
  bool topDown;
};

class GoldenPicture : public ::testing::TestWithParam<Case> {};

TEST_P(GoldenPicture, Rgb32ToYuvAndBack) {
  const Case c = GetParam();
  const std::vector<uint8_t> rgb = Rgb32Picture(c.topDown);
  const std::vector<uint8_t> expected = ExpectedYuv(c.layout);
  // 0xEE is not an expected sample in any layout, so a byte the conversion leaves unwritten shows
  // up as a mismatch.
  std::vector<uint8_t> yuv(expected.size(), 0xEE);
  ColorConverter forward = Converter(PixelLayout::RGB32, c.layout, c.topDown);
  ASSERT_EQ(forward.Convert(rgb.data(), rgb.size(), yuv.data(), yuv.size(), nullptr), S_OK);
  EXPECT_EQ(yuv, expected);

  std::vector<uint8_t> back(W * H * 4, 0xAA);
  // The way back starts from the bytes just produced, so a wrong forward result can also fail the
  // checks below.
  ColorConverter backward = Converter(c.layout, PixelLayout::RGB32, c.topDown);
  ASSERT_EQ(backward.Convert(yuv.data(), yuv.size(), back.data(), back.size(), nullptr), S_OK);
  for (int r = 0; r < H; ++r) {
    const int memRow = c.topDown ? r : H - 1 - r;
    for (int x = 0; x < W; ++x) {
      const uint8_t* px = &back[(memRow * W + x) * 4];
      // Red returns as Y 81, U 90, V 239: 1.164 * 65 + 1.596 * 111 = 252.8, hence 252. Blue comes
      // to -1.02 and is limited to 0.
      EXPECT_EQ(px[2], kBack[r].r) << "row " << r;
      EXPECT_EQ(px[1], kBack[r].g) << "row " << r;
      EXPECT_EQ(px[0], kBack[r].b) << "row " << r;
      EXPECT_EQ(px[3], 0xAA) << "the fourth byte is never written";
    }
  }
}

// Each layout runs with both row orders against the same expected YUV, so mishandling either order
// fails its case.
INSTANTIATE_TEST_SUITE_P(Layouts, GoldenPicture,
                         ::testing::Values(Case{PixelLayout::NV12, false}, Case{PixelLayout::NV12, true},
                                           Case{PixelLayout::YV12, false}, Case{PixelLayout::YV12, true},
                                           Case{PixelLayout::I420, false}, Case{PixelLayout::I420, true},
                                           Case{PixelLayout::YUY2, false}, Case{PixelLayout::YUY2, true}));

TEST(ColorConversion, BottomUpRedOverBlueGivesBlueFirstRow) {
  // First memory row red, last row blue: bottom-up, so the picture's first row is blue.
  std::vector<uint8_t> rgb(2 * 2 * 4, 0);
  for (int x = 0; x < 2; ++x) {
    rgb[x * 4 + 2] = 255;      // memory row 0: red
    rgb[8 + x * 4 + 0] = 255;  // memory row 1: blue
  }
  ColorConverter c;
  ASSERT_TRUE(c.Select(PixelLayout::RGB32, PixelLayout::NV12));
  c.Geometry() = ConversionGeometry{2, 2, 2, 2, FALSE};
  // Four luma bytes, then one U and one V for the whole 2x2 picture.
  std::vector<uint8_t> nv12(6);
  ASSERT_EQ(c.Convert(rgb.data(), rgb.size(), nv12.data(), nv12.size(), nullptr), S_OK);
  EXPECT_EQ(nv12[0], 40);   // blue: 0.098 * 255 + 16 = 40.99
  EXPECT_EQ(nv12[2], 81);   // red
  // Chroma comes from the picture's first row alone; averaging it with the red row would give 165
  // here.
  EXPECT_EQ(nv12[4], 239);  // U of blue
}

TEST(ColorConversion, YuvToYuvRoutinesKeepSamples) {
  // I420 with distinct samples through YV12 and NV12 and back to I420 is unchanged.
  std::vector<uint8_t> i420(W * H * 3 / 2);
  // The 24 samples run from 10 to 33: Y 10-25, U 26-29, V 30-33. Swapped planes or displaced
  // samples therefore cannot compare equal.
  for (size_t i = 0; i < i420.size(); ++i) i420[i] = uint8_t(10 + i);
  auto run = [](PixelLayout a, PixelLayout b, const std::vector<uint8_t>& in) {
    ColorConverter c = Converter(a, b, false);
    std::vector<uint8_t> out(ColorConverter::BytesOf(b, W, H));
    EXPECT_EQ(c.Convert(in.data(), in.size(), out.data(), out.size(), nullptr), S_OK);
    return out;
  };
  const auto yv12 = run(PixelLayout::I420, PixelLayout::YV12, i420);
  EXPECT_EQ(run(PixelLayout::YV12, PixelLayout::I420, yv12), i420);
  const auto nv12 = run(PixelLayout::YV12, PixelLayout::NV12, yv12);
  EXPECT_EQ(run(PixelLayout::NV12, PixelLayout::I420, nv12), i420);
  // NV12 made directly must equal NV12 made by way of YV12, so a plane swap in one routine is not
  // hidden by a matching swap in another.
  EXPECT_EQ(run(PixelLayout::I420, PixelLayout::NV12, i420), nv12);
  EXPECT_EQ(run(PixelLayout::NV12, PixelLayout::YV12, nv12), yv12);
}

TEST(ColorConversion, Yuy2ChromaOfRowPairsIsHalvedBeforeAdding) {
  std::vector<uint8_t> yuy2(W * 2 * 2, 255);
  ColorConverter c;
  ASSERT_TRUE(c.Select(PixelLayout::YUY2, PixelLayout::NV12));
  c.Geometry() = ConversionGeometry{W, 2, W, 2, FALSE};
  std::vector<uint8_t> nv12(W * 3, 0);
  // Starts at a value no conversion would report, so the check below proves that the length was
  // written.
  LONG length = -1;
  ASSERT_EQ(c.Convert(yuy2.data(), yuy2.size(), nv12.data(), nv12.size(), &length), S_OK);
  // The first chroma byte follows 8 luma bytes. Halving each 255 before adding gives 127 + 127 =
  // 254; halving the sum would give 255.
  EXPECT_EQ(nv12[W * 2], 254);
  EXPECT_EQ(length, W * 2 * 3 / 2);  // YUY2 to NV12 sets the length itself
}

TEST(ColorConversion, RefusesBuffersAndGeometriesItCannotFill) {
  ColorConverter none;
  std::vector<uint8_t> buffer(1024);
  // No routine has been selected yet, and that is reported as a different error from a short
  // buffer.
  EXPECT_EQ(none.Convert(buffer.data(), buffer.size(), buffer.data(), buffer.size(), nullptr), E_UNEXPECTED);
  EXPECT_FALSE(none.Select(PixelLayout::RGB32, PixelLayout::RGB24));
  EXPECT_FALSE(none.Select(PixelLayout::YUY2, PixelLayout::YUY2));

  ColorConverter c = Converter(PixelLayout::RGB32, PixelLayout::NV12, false);
  std::vector<uint8_t> in(W * H * 4), out(W * H * 3 / 2);
  // The sizes are exact, 64 bytes in and 24 out, so one byte less on either side must already be
  // refused.
  EXPECT_EQ(c.Convert(in.data(), in.size(), out.data(), out.size() - 1, nullptr), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(c.Convert(in.data(), in.size() - 1, out.data(), out.size(), nullptr), VFW_E_BUFFER_OVERFLOW);
  c.Geometry().outputWidth = W - 2;  // an output narrower than the input
  // Zero bytes needed is how a geometry that can't be converted is reported.
  EXPECT_EQ(c.OutputBytesNeeded(), 0u);
  // Assigning the whole structure also restores the output width changed above, so the odd input
  // width is tested alone.
  c.Geometry() = ConversionGeometry{W, H, W + 1, H, FALSE};  // odd input width
  EXPECT_EQ(c.InputBytesNeeded(), 0u);
}

// The formulas pixel by pixel: double precision, left to right, limited and truncated.
uint8_t Trunc(double v) { return uint8_t(int(v < 0 ? 0 : v > 255 ? 255 : v)); }
// Keep the order of the terms: double addition isn't associative, and another grouping could move
// a sum across a whole number and change the truncated byte.
double Yf(const uint8_t* p) { return 0.257 * p[2] + 0.504 * p[1] + 0.098 * p[0] + 16; }
double Uf(const uint8_t* p) { return -0.148 * p[2] - 0.291 * p[1] + 0.439 * p[0] + 128; }
double Vf(const uint8_t* p) { return 0.439 * p[2] - 0.368 * p[1] - 0.071 * p[0] + 128; }

// RGB (bytes per pixel 'bpp', rows bottom-up unless topDown) to the YUV layout.
std::vector<uint8_t> ReferenceYuv(const std::vector<uint8_t>& rgb, int w, int h, int bpp, bool topDown,
                                  PixelLayout out) {
  // Finds a pixel by its picture row, whichever way the rows are stored. Rows carry no padding:
  // 1922 RGB24 pixels take 5766 bytes, which is not a multiple of four.
  auto px = [&](int row, int x) { return &rgb[(size_t(topDown ? row : h - 1 - row) * w + x) * bpp]; };
  std::vector<uint8_t> yuv(ColorConverter::BytesOf(out, size_t(w), size_t(h)));
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = px(r, x);
      if (out == PixelLayout::YUY2) {
        uint8_t* d = &yuv[(size_t(r) * w + x) * 2];
        d[0] = Trunc(Yf(p));
        // An even pixel writes bytes 0, 1 and 3 of its group, and the odd one after it fills byte
        // 2 as its own d[0].
        if ((x & 1) == 0) {
          d[1] = Trunc(Uf(p));
          d[3] = Trunc(Vf(p));
        }
      } else {
        yuv[size_t(r) * w + x] = Trunc(Yf(p));
      }
    }
  if (out == PixelLayout::YUY2) return yuv;
  uint8_t* second = &yuv[size_t(w) * h];
  // At 14x6 the chroma starts at byte 84 and the third plane at 84 + 21 = 105. NV12 interleaves
  // its chroma and leaves this pointer unused.
  uint8_t* third = second + size_t(w) * h / 4;
  for (int k = 0; k < h / 2; ++k)
    for (int j = 0; j < w / 2; ++j) {
      // Both pixels come from the even row; the odd row below it adds luma but no chroma.
      const uint8_t* p0 = px(2 * k, 2 * j);
      const uint8_t* p1 = px(2 * k, 2 * j + 1);
      const uint8_t u = Trunc((Uf(p0) + Uf(p1)) / 2), v = Trunc((Vf(p0) + Vf(p1)) / 2);
      if (out == PixelLayout::NV12) {
        // An NV12 chroma row is as wide as a luma row, since it holds w / 2 pairs of bytes.
        second[size_t(k) * w + 2 * j] = u;
        second[size_t(k) * w + 2 * j + 1] = v;
      } else {
        (out == PixelLayout::YV12 ? third : second)[size_t(k) * (w / 2) + j] = u;
        (out == PixelLayout::YV12 ? second : third)[size_t(k) * (w / 2) + j] = v;
      }
    }
  return yuv;
}

// NV12 to RGB (bytes per pixel 'bpp', bottom-up); the fourth byte of RGB32 keeps 'fill'.
std::vector<uint8_t> ReferenceRgb(const std::vector<uint8_t>& nv12, int w, int h, int bpp, uint8_t fill) {
  std::vector<uint8_t> rgb(size_t(w) * h * bpp, fill);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      // The subtraction is done in int, so samples below 16 give a negative value instead of
      // wrapping.
      const double c = nv12[size_t(r) * w + x] - 16;
      // Two rows and two columns share a chroma pair: the pixel at row 3, column 5 reads chroma
      // row 1 from offset 4.
      const uint8_t* uv = &nv12[size_t(w) * h + size_t(r / 2) * w + (x & ~1)];
      const double d = uv[0] - 128, e = uv[1] - 128;
      uint8_t* p = &rgb[(size_t(h - 1 - r) * w + x) * bpp];
      p[2] = Trunc(1.164 * c + 1.596 * e);
      p[1] = Trunc(1.164 * c - 0.813 * e - 0.391 * d);
      p[0] = Trunc(1.164 * c + 2.018 * d);
    }
  return rgb;
}

struct RandomCase {
  int width, height;
  PixelLayout rgb;
  PixelLayout yuv;
  bool topDown;
};

class RandomPicture : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomPicture, SameBytesAsTheFormulasOnOneCoreOrMany) {
  const RandomCase c = GetParam();
  const int bpp = c.rgb == PixelLayout::RGB32 ? 4 : 3;
  // Seeding from the size makes a failing picture come back identical on the next run.
  std::mt19937 random(uint32_t(c.width * 7 + c.height));
  std::vector<uint8_t> rgb(size_t(c.width) * c.height * bpp);
  for (uint8_t& b : rgb) b = uint8_t(random());
  const std::vector<uint8_t> expected = ReferenceYuv(rgb, c.width, c.height, bpp, c.topDown, c.yuv);
  for (const bool parallel : {true, false}) {
    SCOPED_TRACE(parallel ? "many cores" : "one core");
    ColorConverter forward;
    ASSERT_TRUE(forward.Select(c.rgb, c.yuv));
    forward.Geometry() = ConversionGeometry{c.width, c.height, c.width, c.height, c.topDown ? TRUE : FALSE};
    forward.SetParallel(parallel);
    // A fresh buffer for each pass, so the second can't succeed on bytes left by the first.
    std::vector<uint8_t> yuv(expected.size());
    ASSERT_EQ(forward.Convert(rgb.data(), rgb.size(), yuv.data(), yuv.size(), nullptr), S_OK);
    EXPECT_TRUE(yuv == expected);
  }
}

// Width 1922 leaves 2 pixels after blocks of eight and 1 pair after blocks of four. Width 14
// leaves 6 pixels and 3 pairs, so both the vector part and the remainder are compared.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RandomPicture,
    ::testing::Values(RandomCase{1922, 1082, PixelLayout::RGB32, PixelLayout::NV12, false},
                      RandomCase{1922, 1082, PixelLayout::RGB32, PixelLayout::YV12, true},
                      RandomCase{1922, 1082, PixelLayout::RGB32, PixelLayout::I420, false},
                      RandomCase{1922, 1082, PixelLayout::RGB32, PixelLayout::YUY2, false},
                      RandomCase{1922, 1082, PixelLayout::RGB24, PixelLayout::NV12, true},
                      RandomCase{1922, 1082, PixelLayout::RGB24, PixelLayout::YUY2, false},
                      RandomCase{14, 6, PixelLayout::RGB32, PixelLayout::NV12, false},
                      RandomCase{14, 6, PixelLayout::RGB32, PixelLayout::YUY2, true}));

TEST(ColorConversion, LargeYuvToRgbIsSplitWithoutChangingABit) {
  const int w = 1922, h = 1082;
  std::mt19937 random(5);
  std::vector<uint8_t> nv12(size_t(w) * h * 3 / 2);
  // Random bytes also fall outside the nominal video range and so reach both limits: Y 255 with V
  // 255 gives a red of 480.9, which becomes 255.
  for (uint8_t& b : nv12) b = uint8_t(random());
  for (const int bpp : {4, 3}) {
    ColorConverter c;
    ASSERT_TRUE(c.Select(PixelLayout::NV12, bpp == 4 ? PixelLayout::RGB32 : PixelLayout::RGB24));
    c.Geometry() = ConversionGeometry{w, h, w, h, FALSE};
    // The reference starts from the same fill, so the comparison also shows that the fourth byte
    // of RGB32 is left alone; with RGB24 every byte is overwritten.
    std::vector<uint8_t> rgb(size_t(w) * h * bpp, 0x5A);
    ASSERT_EQ(c.Convert(nv12.data(), nv12.size(), rgb.data(), rgb.size(), nullptr), S_OK);
    EXPECT_TRUE(rgb == ReferenceRgb(nv12, w, h, bpp, 0x5A)) << bpp;
  }
}

}  // namespace
