/*
 * Checks thumbnails from the Direct3D surface to the finished text: surfaces get a four-colour
 * pattern, and the Base64 is decoded here and the PNG with libpng, so that the result is not
 * judged by the code under test. TextOf follows the two-call protocol of GetPngBase64, and
 * DecodeBase64 and DecodePng turn its text back into pixels. The tests then compare size, line
 * layout and quadrant colours, and cover extreme shapes, error codes and a render target.
 */
#include <Direct3D9/d3d9.h>
#include <Thumbnail/Thumbnail.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A small windowed device for one test. Both pointers stay null when creation fails, so tests
// assert on device before using it.
struct Device {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  Device() {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferWidth = pp.BackBufferHeight = 16;
    if (d3d) d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x26, &pp, &device);
  }
  ~Device() {
    // The device goes before the Direct3D object that made it.
    if (device) device->Release();
    if (d3d) d3d->Release();
  }
};

// Colour of the source at (x, y): four quadrants, or one colour per pixel for tiny surfaces.
DWORD Pattern(UINT x, UINT y, UINT w, UINT h) {
  static const DWORD kColours[4] = {0xFFC81E3C, 0xFF1EB450, 0xFF2846DC, 0xFFF0DC14};
  // Bit 0 selects the right half and bit 1 the lower half. In a 2 x 2 surface, pixel (1, 0) gives
  // index 1 and (1, 1) gives index 3.
  return kColours[(x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0)];
}

void Fill(IDirect3DSurface9* surface, UINT w, UINT h) {
  D3DLOCKED_RECT locked;
  // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
  ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
  for (UINT y = 0; y < h; ++y) {
    // The pitch is in bytes and may exceed w * 4, so the row is found on the byte pointer before
    // the cast.
    DWORD* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
    for (UINT x = 0; x < w; ++x) row[x] = Pattern(x, y, w, h);
  }
  surface->UnlockRect();
}

// Each character adds six bits, and a byte is taken whenever eight are ready. "TW" gives 19 and
// 22, together 1238; shifted right by 4 that is 77, the letter M. Bits left over at the end are
// padding and are dropped.
std::vector<BYTE> DecodeBase64(const std::wstring& text) {
  std::vector<BYTE> out;
  unsigned acc = 0;
  int bits = 0;
  for (wchar_t c : text) {
    int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+' ? 62 : c == '/' ? 63 : -1;
    // Skips the line breaks and the "=" padding.
    if (v < 0) continue;
    acc = acc << 6 | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<BYTE>(acc >> bits));
    }
  }
  return out;
}

// ok turns true only after a full decode; the other fields count only then.
struct Png {
  bool ok = false;
  UINT width = 0, height = 0;
  std::vector<BYTE> rgba;
  size_t trailing = 0;
};

// Decodes with libpng, independent of the picture layer; counts bytes after IEND.
Png DecodePng(const std::vector<BYTE>& data) {
  Png png;
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return png;
  // Asking for RGBA gives four bytes per pixel whatever the file stores. It must be set before
  // PNG_IMAGE_SIZE, which depends on it.
  image.format = PNG_FORMAT_RGBA;
  png.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, png.rgba.data(), 0, nullptr)) return png;
  png.width = image.width;
  png.height = image.height;
  static const BYTE kIend[] = {'I', 'E', 'N', 'D'};
  // Searches backwards for the end tag. Four checksum bytes follow the tag, so the PNG ends at i +
  // 8; in a file with nothing behind it the tag sits at size - 8 and is found at once.
  for (size_t i = data.size() >= 8 ? data.size() - 8 : 0; i + 4 <= data.size(); --i) {
    if (memcmp(&data[i], kIend, 4) == 0) {
      png.trailing = data.size() - (i + 8);
      break;
    }
    // i is unsigned and would wrap below 0, so the loop has to stop here.
    if (i == 0) break;
  }
  png.ok = true;
  return png;
}

// The first call returns the size with the terminating zero, the second the length without it,
// hence the difference of one. The final resize drops the zero from the string.
std::wstring TextOf(CThumbnail& thumbnail) {
  DWORD count = 0;
  EXPECT_EQ(thumbnail.GetPngBase64(nullptr, &count), S_OK);
  std::wstring text(count, L'\0');
  DWORD written = count;
  EXPECT_EQ(thumbnail.GetPngBase64(&text[0], &written), S_OK);
  EXPECT_EQ(written + 1, count);
  text.resize(written);
  return text;
}

}  // namespace

struct ThumbnailCase {
  UINT width, height, thumbWidth, thumbHeight;
};

class ThumbnailSizes : public ::testing::TestWithParam<ThumbnailCase> {};

TEST_P(ThumbnailSizes, SurfaceBecomesACompletePngOfTheRightSizeInBase64Lines) {
  const ThumbnailCase c = GetParam();
  Device device;
  ASSERT_NE(device.device, nullptr);
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(device.device->CreateOffscreenPlainSurface(c.width, c.height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface,
                                                       nullptr),
            D3D_OK);
  Fill(surface, c.width, c.height);
  CThumbnail thumbnail;
  ASSERT_EQ(thumbnail.SetSurface(surface), S_OK);
  // Released before the text is made: the thumbnail must hold its own pixels by now.
  surface->Release();
  std::wstring text = TextOf(thumbnail);

  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(L"\r\n", start);
    ASSERT_NE(end, std::wstring::npos) << "every line ends CR LF";
    // Every line but the last must be full; the last may be shorter.
    if (end + 2 < text.size()) EXPECT_EQ(end - start, 64u);
    EXPECT_LE(end - start, 64u);
    start = end + 2;
  }
  Png png = DecodePng(DecodeBase64(text));
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.trailing, 0u) << "nothing after IEND";
  ASSERT_EQ(png.width, c.thumbWidth);
  ASSERT_EQ(png.height, c.thumbHeight);
  // The middle of each quadrant keeps its colour.
  for (UINT qy = 0; qy < 2; ++qy)
    for (UINT qx = 0; qx < 2; ++qx) {
      // Samples the quadrant centres: a width of 640 gives x = 160 and 480, a width of 2 gives 0
      // and 1.
      UINT x = c.thumbWidth == 2 ? qx : c.thumbWidth / 4 + qx * c.thumbWidth / 2;
      UINT y = c.thumbHeight == 2 ? qy : c.thumbHeight / 4 + qy * c.thumbHeight / 2;
      // Picks any source pixel of the same quadrant: for width 1920 that is x = 1 or 961. With
      // width 2 the extra 1 would already cross into the other half.
      DWORD expected = Pattern(qx * c.width / 2 + (c.width == 2 ? 0 : 1), qy * c.height / 2 + (c.height == 2 ? 0 : 1),
                               c.width, c.height);
      const BYTE* p = &png.rgba[(y * png.width + x) * 4];
      // The pattern is packed as ARGB, while the decoded bytes run R, G, B, A. The tolerance of 2
      // leaves room for rounding in the scaling.
      EXPECT_NEAR(p[0], (expected >> 16) & 255, 2) << x << "," << y;
      EXPECT_NEAR(p[1], (expected >> 8) & 255, 2) << x << "," << y;
      EXPECT_NEAR(p[2], expected & 255, 2) << x << "," << y;
    }
}

// In turn: limited by width (factor 3), the smallest size with four quadrants, limited by height
// (factor 2), and within both limits, so unchanged.
INSTANTIATE_TEST_SUITE_P(Sizes, ThumbnailSizes,
                         ::testing::Values(ThumbnailCase{1920, 1080, 640, 360}, ThumbnailCase{2, 2, 2, 2},
                                           ThumbnailCase{640, 960, 320, 480}, ThumbnailCase{320, 240, 320, 240}));

TEST(Thumbnail, ExtremeAspectRatiosKeepAtLeastOnePixel) {
  struct {
    INT width, height;
    // In both cases the short side scales to less than one pixel, 2 / 31.25 and 2 / 41.67, and is
    // raised to 1. One thumbnail takes both images, so replacing a picture is covered too.
    UINT thumbWidth, thumbHeight;
  } cases[] = {{20000, 2, 640, 1}, {2, 20000, 1, 480}};
  CThumbnail thumbnail;
  for (const auto& c : cases) {
    Gdiplus::Bitmap image(c.width, c.height, PixelFormat32bppRGB);
    ASSERT_EQ(thumbnail.SetImage(&image), S_OK);
    EXPECT_EQ(thumbnail.GetWidth(), c.thumbWidth);
    EXPECT_EQ(thumbnail.GetHeight(), c.thumbHeight);
    Png png = DecodePng(DecodeBase64(TextOf(thumbnail)));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, c.thumbWidth);
  }
}

TEST(Thumbnail, FailuresAndOtherPools) {
  CThumbnail thumbnail;
  DWORD count = 5;
  // Without a picture even the size query fails; with both arguments null, the pointer error comes
  // first.
  EXPECT_EQ(thumbnail.GetPngBase64(nullptr, &count), E_UNEXPECTED);
  EXPECT_EQ(thumbnail.GetPngBase64(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(thumbnail.SetSurface(nullptr), E_POINTER);
  Device device;
  ASSERT_NE(device.device, nullptr);
  // A render target lies in the default pool, so SetSurface cannot wrap its memory and has to take
  // the copying path.
  IDirect3DSurface9* target = nullptr;
  ASSERT_EQ(device.device->CreateRenderTarget(64, 48, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
            D3D_OK);
  ASSERT_EQ(thumbnail.SetSurface(target), S_OK) << "a render target is copied to system memory first";
  EXPECT_EQ(thumbnail.GetWidth(), 64u);
  target->Release();
  // Eight characters cannot hold any PNG: its 8-byte signature alone takes 12 in Base64.
  WCHAR small[8];
  count = 8;
  EXPECT_EQ(thumbnail.GetPngBase64(small, &count), E_UNEXPECTED) << "too small a buffer";
}
