/*
 * Converts, scales and fills image rectangles, using packed A8R8G8B8 pixels as the common form
 * between formats. ConvertImage checks both rectangles, decodes the source into a buffer, applies
 * the colour key, scales if needed and encodes the result; a source that already has the common
 * form can go straight to Encode. FillImage hands Encode one repeated row. The checks must come
 * first, because the decoding and encoding loops test no bounds themselves. A format used in both
 * directions needs a case in Decode and one on the encoding side.
 */
#include "SurfaceConverter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "PixelFormat.h"

namespace mcd3d {
namespace {

// BT.601, studio range, in 16.16 fixed point.
constexpr double kKr = 0.299, kKb = 0.114, kKg = 1.0 - kKr - kKb;
// The cast truncates toward zero, so the half added for rounding must carry the sign of v.
constexpr int Fix(double v) { return static_cast<int>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// Luma covers 219 steps above 16, hence the 219 / 255 factor. The three weights add up to 56284,
// which is that factor in 16.16.
constexpr int kYR = Fix(219.0 / 255.0 * kKr);
constexpr int kYG = Fix(219.0 / 255.0 * kKg);
constexpr int kYB = Fix(219.0 / 255.0 * kKb);
// Chroma is the scaled difference of blue (U) or red (V) from luma, spread over 224 steps around
// 128. The three weights of each row cancel to within rounding, so any grey encodes as 128.
constexpr int kUR = Fix(-224.0 / 255.0 * kKr / (2.0 * (1.0 - kKb)));
constexpr int kUG = Fix(-224.0 / 255.0 * kKg / (2.0 * (1.0 - kKb)));
constexpr int kUB = Fix(224.0 / 255.0 * 0.5);
constexpr int kVR = Fix(224.0 / 255.0 * 0.5);
constexpr int kVG = Fix(-224.0 / 255.0 * kKg / (2.0 * (1.0 - kKr)));
constexpr int kVB = Fix(-224.0 / 255.0 * kKb / (2.0 * (1.0 - kKr)));

// Factors for the way back: 219 luma steps and 224 chroma steps are stretched to 255. Green has no
// chroma sample of its own and takes a negative share of both.
constexpr int kCY = Fix(255.0 / 219.0);
constexpr int kCRV = Fix(255.0 / 224.0 * 2.0 * (1.0 - kKr));
constexpr int kCBU = Fix(255.0 / 224.0 * 2.0 * (1.0 - kKb));
constexpr int kCGU = Fix(-255.0 / 224.0 * 2.0 * (1.0 - kKb) * kKb / kKg);
constexpr int kCGV = Fix(-255.0 / 224.0 * 2.0 * (1.0 - kKr) * kKr / kKg);

inline int R(uint32_t p) { return (p >> 16) & 0xff; }
inline int G(uint32_t p) { return (p >> 8) & 0xff; }
inline int B(uint32_t p) { return p & 0xff; }
inline uint32_t A(uint32_t p) { return p >> 24; }

// Adds the offset 16 and a half for rounding before the shift. Black gives 16; white gives 56284 *
// 255 plus both, which shifts down to 235.
inline BYTE LumaOf(uint32_t p) { return static_cast<BYTE>((kYR * R(p) + kYG * G(p) + kYB * B(p) + (16 << 16) + 0x8000) >> 16); }

// Chroma of the sum of n = 1 << shift pixels.
inline BYTE ChromaU(int r, int g, int b, int shift) {
  // The offset 128 and the rounding half are scaled by n as well, so the single shift both
  // averages the pixels and drops the fraction. One pure blue pixel with shift 0 gives 240.
  // Working on the sum avoids rounding each pixel first.
  return static_cast<BYTE>((kUR * r + kUG * g + kUB * b + ((128 << 16) << shift) + (0x8000 << shift)) >> (16 + shift));
}
inline BYTE ChromaV(int r, int g, int b, int shift) {
  return static_cast<BYTE>((kVR * r + kVG * g + kVB * b + ((128 << 16) << shift) + (0x8000 << shift)) >> (16 + shift));
}

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

inline uint32_t YuvToArgb(int y, int u, int v) {
  // The rounding half is added once here and carries into all three channels.
  const int c = kCY * (y - 16) + 0x8000;
  const int du = u - 128, dv = v - 128;
  // Many Y, U, V triples lie outside the RGB cube, and luma below 16 turns negative, so each
  // channel is clamped before packing. With neutral chroma, y = 16 gives 0 and y = 235 gives 255.
  const int r = Clamp255((c + kCRV * dv) >> 16);
  const int g = Clamp255((c + kCGU * du + kCGV * dv) >> 16);
  const int b = Clamp255((c + kCBU * du) >> 16);
  return 0xff000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// The expanders repeat the high bits in the low ones so that the full range is reached: 31 becomes
// 248 | 7 = 255, where a plain shift would stop at 248. 16 becomes 128 | 4 = 132.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t Expand4(uint32_t v) { return (v << 4) | v; }
inline uint32_t Expand3(uint32_t v) { return (v << 5) | (v << 2) | (v >> 1); }
inline uint32_t Expand2(uint32_t v) { return v * 0x55; }
// Scales 0..255 to 0..maxv with rounding to nearest. It undoes the expanders: 132 with maxv 31 is
// (4092 + 127) / 255 = 16.
inline uint32_t Reduce(uint32_t v8, uint32_t maxv) { return (v8 * maxv + 127) / 255; }

inline BYTE* Row(const SurfaceImage& img, LONG y) { return img.bits + static_cast<size_t>(img.pitch) * y; }

// Image rows as A8R8G8B8 pixels.
struct ArgbView {
  const uint32_t* pixels;
  size_t stride;  // in pixels
  // A stride of 0 is allowed and returns the same row for every y, which FillImage relies on.
  const uint32_t* row(int y) const { return pixels + stride * y; }
};

// Writes the rectangle's rows one after another without gaps, so out must hold w * h pixels.
// Formats without alpha come out opaque, which lets later steps treat the alpha byte as
// meaningful. A format with no case leaves its pixels as they were.
void Decode(const SurfaceImage& src, const RECT& r, uint32_t* out) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  for (int y = 0; y < h; ++y) {
    uint32_t* o = out + static_cast<size_t>(w) * y;
    const BYTE* s = Row(src, r.top + y);
    switch (src.format) {
      case D3DFMT_A8R8G8B8:
        std::memcpy(o, s + r.left * 4, static_cast<size_t>(w) * 4);
        break;
      case D3DFMT_X8R8G8B8: {
        const uint32_t* p = reinterpret_cast<const uint32_t*>(s) + r.left;
        for (int x = 0; x < w; ++x) o[x] = p[x] | 0xff000000u;
        break;
      }
      case D3DFMT_A8B8G8R8:
      case D3DFMT_X8B8G8R8: {
        const uint32_t* p = reinterpret_cast<const uint32_t*>(s) + r.left;
        const uint32_t am = src.format == D3DFMT_X8B8G8R8 ? 0xff000000u : 0;
        for (int x = 0; x < w; ++x) {
          const uint32_t v = p[x];
          // Alpha and green stay in place while red and blue trade ends: 0x11223344 becomes
          // 0x11443322. The mask then forces the unused byte of the X format to opaque.
          o[x] = (v & 0xff00ff00u) | ((v >> 16) & 0xff) | ((v & 0xff) << 16) | am;
        }
        break;
      }
      case D3DFMT_R8G8B8: {
        const BYTE* p = s + r.left * 3;
        // The bytes lie in memory as blue, green, red.
        for (int x = 0; x < w; ++x, p += 3) o[x] = 0xff000000u | (p[2] << 16) | (p[1] << 8) | p[0];
        break;
      }
      case D3DFMT_R5G6B5: {
        const WORD* p = reinterpret_cast<const WORD*>(s) + r.left;
        for (int x = 0; x < w; ++x) {
          const uint32_t v = p[x];
          o[x] = 0xff000000u | (Expand5(v >> 11) << 16) | (Expand6((v >> 5) & 0x3f) << 8) | Expand5(v & 0x1f);
        }
        break;
      }
      case D3DFMT_X1R5G5B5:
      case D3DFMT_A1R5G5B5: {
        const WORD* p = reinterpret_cast<const WORD*>(s) + r.left;
        const bool alpha = src.format == D3DFMT_A1R5G5B5;
        for (int x = 0; x < w; ++x) {
          const uint32_t v = p[x];
          const uint32_t a = alpha ? ((v & 0x8000) ? 0xff000000u : 0) : 0xff000000u;
          o[x] = a | (Expand5((v >> 10) & 0x1f) << 16) | (Expand5((v >> 5) & 0x1f) << 8) | Expand5(v & 0x1f);
        }
        break;
      }
      case D3DFMT_A4R4G4B4:
      case D3DFMT_X4R4G4B4: {
        const WORD* p = reinterpret_cast<const WORD*>(s) + r.left;
        const bool alpha = src.format == D3DFMT_A4R4G4B4;
        for (int x = 0; x < w; ++x) {
          const uint32_t v = p[x];
          const uint32_t a = alpha ? Expand4(v >> 12) : 0xff;
          o[x] = (a << 24) | (Expand4((v >> 8) & 0xf) << 16) | (Expand4((v >> 4) & 0xf) << 8) | Expand4(v & 0xf);
        }
        break;
      }
      case D3DFMT_R3G3B2: {
        const BYTE* p = s + r.left;
        for (int x = 0; x < w; ++x) {
          const uint32_t v = p[x];
          o[x] = 0xff000000u | (Expand3(v >> 5) << 16) | (Expand3((v >> 2) & 7) << 8) | Expand2(v & 3);
        }
        break;
      }
      case D3DFMT_L8: {
        const BYTE* p = s + r.left;
        for (int x = 0; x < w; ++x) o[x] = 0xff000000u | (p[x] * 0x010101u);
        break;
      }
      case D3DFMT_A8: {
        const BYTE* p = s + r.left;
        // Only coverage is stored, so the colour channels come out black.
        for (int x = 0; x < w; ++x) o[x] = static_cast<uint32_t>(p[x]) << 24;
        break;
      }
      case D3DFMT_YUY2:
      case D3DFMT_UYVY: {
        const BYTE* p = s + r.left * 2;
        // Two pixels share four bytes: Y0 U Y1 V for YUY2, U Y0 V Y1 for UYVY. Only the luma
        // offset differs and chroma takes the other byte of each pair. The loop writes pixels in
        // pairs, so left and width must be even.
        const int yo = src.format == D3DFMT_YUY2 ? 0 : 1, co = 1 - yo;
        for (int x = 0; x < w; x += 2, p += 4) {
          const int u = p[co], v = p[co + 2];
          o[x] = YuvToArgb(p[yo], u, v);
          o[x + 1] = YuvToArgb(p[yo + 2], u, v);
        }
        break;
      }
      case D3DFMT_YV12:
      case D3DFMT_NV12: {
        const BYTE* py = s + r.left;
        // Each chroma row serves two luma rows: image rows 0 and 1 use chroma row 0, rows 2 and 3
        // use row 1.
        const LONG cy = (r.top + y) / 2;
        const BYTE* chroma = ChromaPlane(src);
        const BYTE *pu, *pv;
        int step;
        if (src.format == D3DFMT_YV12) {
          // Chroma rows are half as long as luma rows, and the U plane starts after height / 2
          // rows of V. With pitch 8 and height 4, luma fills bytes 0 to 31, V 32 to 39 and U 40 to
          // 47.
          const UINT cp = src.pitch / 2;
          pv = chroma + static_cast<size_t>(cp) * cy + r.left / 2;
          pu = chroma + static_cast<size_t>(cp) * (src.height / 2) + static_cast<size_t>(cp) * cy + r.left / 2;
          step = 1;
        } else {
          // Interleaved pairs take as many bytes per row as luma, so left needs no halving; being
          // even, it lands on a U byte.
          pu = chroma + static_cast<size_t>(src.pitch) * cy + r.left;
          pv = pu + 1;
          step = 2;
        }
        for (int x = 0; x < w; x += 2) {
          const int u = pu[(x / 2) * step], v = pv[(x / 2) * step];
          o[x] = YuvToArgb(py[x], u, v);
          o[x + 1] = YuvToArgb(py[x + 1], u, v);
        }
        break;
      }
      default:
        break;
    }
  }
}

// Packs one row of A8R8G8B8 pixels for the formats that store each pixel on its own; d is already
// at the rectangle's left edge. The channel layouts mirror those in Decode, and unused X bits are
// written as ones. A format with no case writes nothing.
void EncodeRowRgb(const uint32_t* in, int w, D3DFORMAT format, BYTE* d) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      std::memcpy(d, in, static_cast<size_t>(w) * 4);
      break;
    case D3DFMT_X8R8G8B8: {
      uint32_t* p = reinterpret_cast<uint32_t*>(d);
      for (int x = 0; x < w; ++x) p[x] = in[x] | 0xff000000u;
      break;
    }
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8: {
      uint32_t* p = reinterpret_cast<uint32_t*>(d);
      const uint32_t am = format == D3DFMT_X8B8G8R8 ? 0xff000000u : 0;
      for (int x = 0; x < w; ++x) {
        const uint32_t v = in[x];
        p[x] = (v & 0xff00ff00u) | ((v >> 16) & 0xff) | ((v & 0xff) << 16) | am;
      }
      break;
    }
    case D3DFMT_R8G8B8:
      for (int x = 0; x < w; ++x, d += 3) {
        d[0] = static_cast<BYTE>(B(in[x]));
        d[1] = static_cast<BYTE>(G(in[x]));
        d[2] = static_cast<BYTE>(R(in[x]));
      }
      break;
    case D3DFMT_R5G6B5: {
      WORD* p = reinterpret_cast<WORD*>(d);
      for (int x = 0; x < w; ++x)
        p[x] = static_cast<WORD>((Reduce(R(in[x]), 31) << 11) | (Reduce(G(in[x]), 63) << 5) | Reduce(B(in[x]), 31));
      break;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      WORD* p = reinterpret_cast<WORD*>(d);
      const bool alpha = format == D3DFMT_A1R5G5B5;
      for (int x = 0; x < w; ++x) {
        // One bit of alpha is a threshold: 127 becomes transparent, 128 opaque.
        const uint32_t a = alpha ? (A(in[x]) >= 128 ? 0x8000 : 0) : 0x8000;
        p[x] = static_cast<WORD>(a | (Reduce(R(in[x]), 31) << 10) | (Reduce(G(in[x]), 31) << 5) | Reduce(B(in[x]), 31));
      }
      break;
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
      WORD* p = reinterpret_cast<WORD*>(d);
      const bool alpha = format == D3DFMT_A4R4G4B4;
      for (int x = 0; x < w; ++x) {
        const uint32_t a = alpha ? Reduce(A(in[x]), 15) : 0xf;
        p[x] = static_cast<WORD>((a << 12) | (Reduce(R(in[x]), 15) << 8) | (Reduce(G(in[x]), 15) << 4) |
                                 Reduce(B(in[x]), 15));
      }
      break;
    }
    case D3DFMT_R3G3B2:
      for (int x = 0; x < w; ++x)
        d[x] = static_cast<BYTE>((Reduce(R(in[x]), 7) << 5) | (Reduce(G(in[x]), 7) << 2) | Reduce(B(in[x]), 3));
      break;
    // The weights add up to 65536, so a grey of value n is stored as n. This differs from LumaOf,
    // which squeezes the range into 16..235.
    case D3DFMT_L8:
      // Luminance of full-range RGB.
      for (int x = 0; x < w; ++x)
        d[x] = static_cast<BYTE>((19595 * R(in[x]) + 38470 * G(in[x]) + 7471 * B(in[x]) + 0x8000) >> 16);
      break;
    case D3DFMT_A8:
      for (int x = 0; x < w; ++x) d[x] = static_cast<BYTE>(A(in[x]));
      break;
    default:
      break;
  }
}

// Takes w x h pixels from in and writes them at r. The chroma formats are handled here because
// they need neighbouring pixels or rows at once; the rest go row by row through EncodeRowRgb.
void Encode(const ArgbView& in, int w, int h, const SurfaceImage& dst, const RECT& r) {
  switch (dst.format) {
    case D3DFMT_YUY2:
    case D3DFMT_UYVY: {
      const int yo = dst.format == D3DFMT_YUY2 ? 0 : 1, co = 1 - yo;
      for (int y = 0; y < h; ++y) {
        const uint32_t* s = in.row(y);
        BYTE* d = Row(dst, r.top + y) + r.left * 2;
        for (int x = 0; x < w; x += 2, d += 4) {
          const uint32_t p0 = s[x], p1 = s[x + 1];
          // Luma is kept per pixel, while both pixels add to one U and one V; shift 1 then
          // averages the two.
          const int sr = R(p0) + R(p1), sg = G(p0) + G(p1), sb = B(p0) + B(p1);
          d[yo] = LumaOf(p0);
          d[yo + 2] = LumaOf(p1);
          d[co] = ChromaU(sr, sg, sb, 1);
          d[co + 2] = ChromaV(sr, sg, sb, 1);
        }
      }
      break;
    }
    case D3DFMT_YV12:
    case D3DFMT_NV12: {
      BYTE* chroma = ChromaPlane(dst);
      // Two rows go at a time because each U and V sample covers a 2 x 2 block. The height must be
      // even, or row y + 1 would lie past the input.
      for (int y = 0; y < h; y += 2) {
        const uint32_t* s0 = in.row(y);
        const uint32_t* s1 = in.row(y + 1);
        BYTE* d0 = Row(dst, r.top + y) + r.left;
        BYTE* d1 = Row(dst, r.top + y + 1) + r.left;
        const LONG cy = (r.top + y) / 2;
        BYTE *pu, *pv;
        int step;
        if (dst.format == D3DFMT_YV12) {
          const UINT cp = dst.pitch / 2;
          pv = chroma + static_cast<size_t>(cp) * cy + r.left / 2;
          pu = chroma + static_cast<size_t>(cp) * (dst.height / 2) + static_cast<size_t>(cp) * cy + r.left / 2;
          step = 1;
        } else {
          pu = chroma + static_cast<size_t>(dst.pitch) * cy + r.left;
          pv = pu + 1;
          step = 2;
        }
        for (int x = 0; x < w; x += 2) {
          const uint32_t a = s0[x], b = s0[x + 1], c = s1[x], e = s1[x + 1];
          d0[x] = LumaOf(a);
          d0[x + 1] = LumaOf(b);
          d1[x] = LumaOf(c);
          d1[x + 1] = LumaOf(e);
          // Sums of four pixels, matched by shift 2 below.
          const int sr = R(a) + R(b) + R(c) + R(e);
          const int sg = G(a) + G(b) + G(c) + G(e);
          const int sb = B(a) + B(b) + B(c) + B(e);
          pu[(x / 2) * step] = ChromaU(sr, sg, sb, 2);
          pv[(x / 2) * step] = ChromaV(sr, sg, sb, 2);
        }
      }
      break;
    }
    default: {
      FormatLayout l;
      // The layout is needed for the byte offset of the left edge; the formats of this branch use
      // whole bytes per pixel.
      GetFormatLayout(dst.format, &l);
      for (int y = 0; y < h; ++y)
        EncodeRowRgb(in.row(y), w, dst.format, Row(dst, r.top + y) + r.left * (l.bitsPerPixel / 8));
      break;
    }
  }
}

// Bilinear resampling with pixel centres aligned; edges are clamped.
void ScaleLinear(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh) {
  std::vector<int> x0(dw), x1(dw), fx(dw);
  for (int x = 0; x < dw; ++x) {
    // Maps the output pixel's centre into source coordinates. Going from 2 to 4 pixels, the
    // positions are -0.25, 0.25, 0.75 and 1.25: the first is clamped to 0, and the second takes
    // pixel 0 with a fraction of 64 / 256 of pixel 1.
    double p = (x + 0.5) * sw / dw - 0.5;
    if (p < 0) p = 0;
    int i = static_cast<int>(p);
    if (i > sw - 1) i = sw - 1;
    x0[x] = i;
    // Past the last centre both neighbours are the last pixel, so the fraction no longer matters
    // and nothing is read beyond the row.
    x1[x] = std::min(i + 1, sw - 1);
    fx[x] = static_cast<int>((p - i) * 256.0 + 0.5);
  }
  for (int y = 0; y < dh; ++y) {
    double p = (y + 0.5) * sh / dh - 0.5;
    if (p < 0) p = 0;
    int j = static_cast<int>(p);
    if (j > sh - 1) j = sh - 1;
    const int j1 = std::min(j + 1, sh - 1);
    // Only two rows and two columns feed each output pixel, so shrinking to less than half skips
    // source pixels; ScaleBox takes them all in.
    const int fy = static_cast<int>((p - j) * 256.0 + 0.5);
    const uint32_t* r0 = src + static_cast<size_t>(sw) * j;
    const uint32_t* r1 = src + static_cast<size_t>(sw) * j1;
    uint32_t* o = dst + static_cast<size_t>(dw) * y;
    for (int x = 0; x < dw; ++x) {
      const uint32_t a = r0[x0[x]], b = r0[x1[x]], c = r1[x0[x]], d = r1[x1[x]];
      const int wx = fx[x];
      uint32_t out = 0;
      for (int sh8 = 0; sh8 < 32; sh8 += 8) {
        const int ca = (a >> sh8) & 0xff, cb = (b >> sh8) & 0xff, cc = (c >> sh8) & 0xff, cd = (d >> sh8) & 0xff;
        const int top = ca * (256 - wx) + cb * wx;
        const int bottom = cc * (256 - wx) + cd * wx;
        // The horizontal and vertical weights each total 256, so the product is 16.16 and 32768
        // rounds it. Four channels of 255 give 255 again, with no clamp needed.
        const int v = (top * (256 - fy) + bottom * fy + 32768) >> 16;
        out |= static_cast<uint32_t>(v) << sh8;
      }
      o[x] = out;
    }
  }
}

// One output pixel of an axis: the source pixels it takes and their weights (summing to 1).
struct Taps {
  // The lists are flat: output pixel o owns entries first[o] up to first[o] + count[o] of index
  // and weight.
  std::vector<int> first;
  std::vector<int> count;
  std::vector<int> index;
  std::vector<float> weight;
};

Taps AreaTaps(int in, int out) {
  Taps t;
  for (int o = 0; o < out; ++o) {
    t.first.push_back(static_cast<int>(t.index.size()));
    if (out >= in) {
      // Enlarging: the two nearest pixel centres.
      double p = (o + 0.5) * in / out - 0.5;
      if (p < 0) p = 0;
      int i = std::min(static_cast<int>(p), in - 1);
      const double f = p - i;
      t.index.push_back(i);
      t.weight.push_back(static_cast<float>(1.0 - f));
      // At the far edge this repeats the last pixel, so there are still two taps and the weights
      // still sum to 1.
      t.index.push_back(std::min(i + 1, in - 1));
      t.weight.push_back(static_cast<float>(f));
    } else {
      // Shrinking: every source pixel by the share of it that the output pixel covers.
      const double begin = static_cast<double>(o) * in / out, end = static_cast<double>(o + 1) * in / out;
      const double scale = static_cast<double>(out) / in;
      for (int i = static_cast<int>(begin); i < in && i < end; ++i) {
        // Shrinking 3 pixels to 2, the first output spans 0 to 1.5: pixel 0 is covered fully and
        // pixel 1 by half, giving weights 2/3 and 1/3 after scaling.
        const double covered = std::min<double>(end, i + 1) - std::max<double>(begin, i);
        if (covered <= 0) continue;
        t.index.push_back(i);
        t.weight.push_back(static_cast<float>(covered * scale));
      }
    }
    t.count.push_back(static_cast<int>(t.index.size()) - t.first.back());
  }
  return t;
}

// Each axis is weighted on its own, so the cost follows the sum of the two tap counts rather than
// their product. Each axis also chooses between averaging and interpolating by itself, so an image
// can shrink in width while growing in height.
void ScaleBox(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh) {
  const Taps tx = AreaTaps(sw, dw), ty = AreaTaps(sh, dh);
  // Horizontal pass into four float channels per pixel, then the vertical pass.
  std::vector<float> rows(static_cast<size_t>(dw) * sh * 4);
  for (int y = 0; y < sh; ++y) {
    const uint32_t* r = src + static_cast<size_t>(sw) * y;
    float* o = rows.data() + static_cast<size_t>(dw) * 4 * y;
    for (int x = 0; x < dw; ++x) {
      float c[4] = {0, 0, 0, 0};
      for (int k = tx.first[x]; k < tx.first[x] + tx.count[x]; ++k) {
        const uint32_t p = r[tx.index[k]];
        const float w = tx.weight[k];
        for (int ch = 0; ch < 4; ++ch) c[ch] += w * ((p >> (8 * ch)) & 0xff);
      }
      // Kept as floats so that rounding happens once, after the vertical pass.
      for (int ch = 0; ch < 4; ++ch) o[x * 4 + ch] = c[ch];
    }
  }
  for (int y = 0; y < dh; ++y) {
    uint32_t* o = dst + static_cast<size_t>(dw) * y;
    for (int x = 0; x < dw; ++x) {
      float c[4] = {0, 0, 0, 0};
      for (int k = ty.first[y]; k < ty.first[y] + ty.count[y]; ++k) {
        const float* p = rows.data() + (static_cast<size_t>(dw) * ty.index[k] + x) * 4;
        for (int ch = 0; ch < 4; ++ch) c[ch] += ty.weight[k] * p[ch];
      }
      uint32_t v = 0;
      // The clamp catches a float sum that strays past the byte range.
      for (int ch = 0; ch < 4; ++ch) v |= static_cast<uint32_t>(Clamp255(static_cast<int>(c[ch] + 0.5f))) << (8 * ch);
      o[x] = v;
    }
  }
}

void ScalePoint(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh) {
  std::vector<int> xs(dw);
  // Takes the source pixel under the output pixel's centre: from 4 to 2 pixels, this picks 1 and
  // 3. The 64-bit products keep large sizes from overflowing.
  for (int x = 0; x < dw; ++x) xs[x] = std::min(static_cast<int>((2LL * x + 1) * sw / (2LL * dw)), sw - 1);
  for (int y = 0; y < dh; ++y) {
    const int j = std::min(static_cast<int>((2LL * y + 1) * sh / (2LL * dh)), sh - 1);
    const uint32_t* r = src + static_cast<size_t>(sw) * j;
    uint32_t* o = dst + static_cast<size_t>(dw) * y;
    for (int x = 0; x < dw; ++x) o[x] = r[xs[x]];
  }
}

// No scaling: the overlapping corner is copied, the rest is transparent black.
void ScaleNone(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh) {
  for (int y = 0; y < dh; ++y) {
    uint32_t* o = dst + static_cast<size_t>(dw) * y;
    if (y >= sh) {
      std::fill(o, o + dw, 0u);
      continue;
    }
    // Covers both cases: a wider source is cut off at dw, a narrower one leaves a tail to clear.
    const int n = std::min(sw, dw);
    std::memcpy(o, src + static_cast<size_t>(sw) * y, static_cast<size_t>(n) * 4);
    std::fill(o + n, o + dw, 0u);
  }
}

size_t ImageBytes(const SurfaceImage& image) {
  FormatLayout l;
  GetFormatLayout(image.format, &l);
  const size_t luma = static_cast<size_t>(image.pitch) * image.height;
  // The two chroma planes of a planar image together take half as many bytes as its luma.
  return l.planar ? luma + luma / 2 : luma;
}

// Compares whole images, not rectangles. Two separate rectangles of one surface therefore count as
// overlapping and merely take the slower path through a buffer.
bool Overlaps(const SurfaceImage& a, const SurfaceImage& b) {
  return a.bits < b.bits + ImageBytes(b) && b.bits < a.bits + ImageBytes(a);
}

}  // namespace

BYTE* ChromaPlane(const SurfaceImage& image) { return image.bits + static_cast<size_t>(image.pitch) * image.height; }

// Returns D3DERR_INVALIDCALL before touching any pixel if either rectangle fails its check. When
// the sizes match, the filter makes no difference to the result.
HRESULT ConvertImage(const SurfaceImage& src, const RECT& srcRect, const SurfaceImage& dst, const RECT& dstRect,
                     ScaleFilter filter, D3DCOLOR colorKey) {
  if (!IsValidRect(src.format, src.width, src.height, srcRect) ||
      !IsValidRect(dst.format, dst.width, dst.height, dstRect))
    return D3DERR_INVALIDCALL;
  const int sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
  const int dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
  const bool sameSize = sw == dw && sh == dh;

  // A8R8G8B8 rows feed the encoder straight from the source when nothing else has to change.
  FormatLayout dl;
  GetFormatLayout(dst.format, &dl);
  // The top byte of an X8R8G8B8 pixel carries no meaning, so such a source may skip Decode only if
  // the destination has no alpha to receive it.
  const bool argbSource = src.format == D3DFMT_A8R8G8B8 || (src.format == D3DFMT_X8R8G8B8 && !dl.alpha);
  // Overlapping images are excluded because Encode would overwrite source pixels it has yet to
  // read.
  if (sameSize && colorKey == 0 && argbSource && !Overlaps(src, dst)) {
    ArgbView view{reinterpret_cast<const uint32_t*>(Row(src, srcRect.top)) + srcRect.left, src.pitch / 4};
    Encode(view, dw, dh, dst, dstRect);
    return S_OK;
  }

  std::vector<uint32_t> decoded(static_cast<size_t>(sw) * sh);
  Decode(src, srcRect, decoded.data());
  // Keying comes before scaling, since a filter would mix the key colour into its neighbours and
  // the exact match would fail. The comparison includes alpha, so for a source without alpha the
  // key needs 0xFF in its top byte.
  if (colorKey != 0) {
    for (uint32_t& p : decoded)
      if (p == colorKey) p = 0;
  }
  const uint32_t* pixels = decoded.data();
  std::vector<uint32_t> scaled;
  if (!sameSize || filter == ScaleFilter::None) {
    scaled.resize(static_cast<size_t>(dw) * dh);
    switch (filter) {
      case ScaleFilter::None:
        ScaleNone(pixels, sw, sh, scaled.data(), dw, dh);
        break;
      case ScaleFilter::Point:
        ScalePoint(pixels, sw, sh, scaled.data(), dw, dh);
        break;
      case ScaleFilter::Linear:
        ScaleLinear(pixels, sw, sh, scaled.data(), dw, dh);
        break;
      case ScaleFilter::Box:
        ScaleBox(pixels, sw, sh, scaled.data(), dw, dh);
        break;
    }
    pixels = scaled.data();
  }
  // By now the pixels sit in a private buffer, so the destination may share memory with the
  // source.
  Encode(ArgbView{pixels, static_cast<size_t>(dw)}, dw, dh, dst, dstRect);
  return S_OK;
}

HRESULT FillImage(const SurfaceImage& dst, const RECT& rect, D3DCOLOR color) {
  if (!IsValidRect(dst.format, dst.width, dst.height, rect)) return D3DERR_INVALIDCALL;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // One row of the colour serves every row of the rectangle.
  std::vector<uint32_t> row(static_cast<size_t>(w), color);
  // The stride of 0 makes every row read the same w pixels, so the buffer stays one row long
  // whatever the height.
  Encode(ArgbView{row.data(), 0}, w, h, dst, rect);
  return S_OK;
}

}  // namespace mcd3d
