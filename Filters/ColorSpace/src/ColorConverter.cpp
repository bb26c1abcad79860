/*
 * Converts single pictures between packed RGB, packed YUY2 and the 4:2:0 layouts. Selecting a
 * layout pair stores one member function pointer, and converting checks both buffers against the
 * geometry before calling it, since the routines do no bounds checks themselves. Conversions that
 * involve RGB work on ranges of row pairs and can be split between threads; the others rearrange
 * bytes in a single call. Input rows are taken as tightly packed, while output rows follow the
 * output width.
 */
#include <ColorSpace/ColorConverter.h>

#include <DirectShow/VfwMsgs.h>

#include <cstring>
#include <functional>

#include "RgbRows.h"
#include "RowBands.h"

namespace {

// The luma weights sum to 0.859, so black gives 16 and white 0.859 * 255 + 16 = 235.045, stored as
// 235. The weights of each chroma formula sum to zero, which centres greys on 128.
inline double YOf(double r, double g, double b) { return 0.257 * r + 0.504 * g + 0.098 * b + 16; }
inline double UOf(double r, double g, double b) { return -0.148 * r - 0.291 * g + 0.439 * b + 128; }
inline double VOf(double r, double g, double b) { return 0.439 * r - 0.368 * g - 0.071 * b + 128; }

// YUV results are limited from above only; the formulas never go below 16.
inline BYTE LimitYuv(double v) {
  if (v > 255) v = 255;
  if (v < 0) v = 0;
  return static_cast<BYTE>(static_cast<int>(v));
}

inline BYTE LimitRgb(double v) {
  if (v < 0) v = 0;
  if (v > 255) v = 255;
  return static_cast<BYTE>(static_cast<int>(v));
}

// Writes blue, green, red in memory order. Y = 235 with neutral chroma gives 1.164 * 219 =
// 254.916, stored as 254 because of the truncation.
inline void YuvToBgr(int y, int u, int v, BYTE* bgr) {
  const double c = y - 16, d = u - 128, e = v - 128;
  bgr[2] = LimitRgb(1.164 * c + 1.596 * e);
  bgr[1] = LimitRgb(1.164 * c - 0.813 * e - 0.391 * d);
  bgr[0] = LimitRgb(1.164 * c + 2.018 * d);
}

bool IsPlanar420(PixelLayout l) { return l == PixelLayout::NV12 || l == PixelLayout::YV12 || l == PixelLayout::I420; }

}  // namespace

size_t ColorConverter::BytesOf(PixelLayout layout, size_t width, size_t height) {
  switch (layout) {
    case PixelLayout::NV12:
    case PixelLayout::YV12:
    // One full luma plane and two quarter-size chroma planes; NV12 interleaves the two but needs
    // the same space. A 16 by 8 picture takes 128 + 2 * 32 = 192 bytes.
    case PixelLayout::I420: return width * height + 2 * (width * height / 4);
    case PixelLayout::YUY2: return width * height * 2;
    case PixelLayout::RGB24: return width * height * 3;
    case PixelLayout::RGB32: return width * height * 4;
    default: return 0;
  }
}

size_t ColorConverter::InputBytesNeeded() const {
  const ConversionGeometry& g = m_geometry;
  // The routines take pixels and rows in pairs that share chroma, so odd sizes are refused. Zero
  // also stands for "cannot convert" in the callers.
  if (g.inputWidth <= 0 || g.inputHeight <= 0 || (g.inputWidth & 1) || (g.inputHeight & 1)) return 0;
  return BytesOf(m_input, size_t(g.inputWidth), size_t(g.inputHeight));
}

// Depends on the layouts stored by Select. For planar output the full output height counts,
// because it sets where the chroma planes begin; packed output needs just the rows that are
// converted.
size_t ColorConverter::OutputBytesNeeded() const {
  const ConversionGeometry& g = m_geometry;
  if (InputBytesNeeded() == 0 || g.outputWidth < g.inputWidth) return 0;
  if (IsPlanar420(m_output)) {
    if ((g.outputWidth & 1) || g.outputHeight < g.inputHeight) return 0;
    return BytesOf(m_output, size_t(g.outputWidth), size_t(g.outputHeight));
  }
  return BytesOf(m_output, size_t(g.outputWidth), size_t(g.inputHeight));
}

HRESULT ColorConverter::Convert(const BYTE* in, size_t inSize, BYTE* out, size_t outSize, LONG* outLength) const {
  if (!HasRoutine()) return E_UNEXPECTED;
  if (!in || !out) return E_POINTER;
  const size_t needIn = InputBytesNeeded(), needOut = OutputBytesNeeded();
  // This test is what keeps the routines inside both buffers, so nothing may call them around it.
  if (needIn == 0 || needOut == 0 || inSize < needIn || outSize < needOut) return VFW_E_BUFFER_OVERFLOW;
  if (m_routine) {
    (this->*m_routine)(in, out, outLength);
    return S_OK;
  }
  // Row pairs are the unit of work because two picture rows share one chroma row; a split inside a
  // pair would have two bands use the same one.
  const LONG pairs = m_geometry.inputHeight / 2;
  // Pictures of a quarter million pixels and more are shared out in bands of row pairs.
  const size_t pixels = size_t(m_geometry.inputWidth) * size_t(m_geometry.inputHeight);
  // A 1920 by 1080 picture has 540 pairs and is cut into 33 bands; one below 262144 pixels runs as
  // one band.
  const int bands = m_parallel && pixels >= 512 * 512 ? int(pairs / 16) : 1;
  const BandRoutine band = m_band;
  // The lambda refers to locals and to the caller's buffers, so all bands must be finished before
  // Run returns.
  RowBands::Shared().Run(int(pairs), bands, [&](int first, int last) { (this->*band)(in, out, first, last); });
  return S_OK;
}

// Maps a picture row, counted from the top, to its place in memory. With bottom-up rows and a
// height of 24, row 0 is the last stored row, 23.
const BYTE* ColorConverter::RgbRow(const BYTE* base, LONG row, size_t pitch) const {
  const LONG r = m_geometry.topDown ? row : m_geometry.inputHeight - 1 - row;
  return base + size_t(r) * pitch;
}

// The writing twin, for RGB output. It flips by the input height too, since that is the number of
// rows converted.
BYTE* ColorConverter::RgbRow(BYTE* base, LONG row, size_t pitch) const {
  const LONG r = m_geometry.topDown ? row : m_geometry.inputHeight - 1 - row;
  return base + size_t(r) * pitch;
}

// Each pixel pair becomes Y0 U Y1 V. The chroma comes from the left pixel alone, unlike the 4:2:0
// conversion, which averages the pair.
template <int InBytes>
void ColorConverter::RgbToYuy2(const BYTE* in, BYTE* out, LONG first, LONG last) const {
  const LONG W = m_geometry.inputWidth, Wo = m_geometry.outputWidth;
  for (LONG r = 2 * first; r < 2 * last; ++r) {
    const BYTE* s = RgbRow(in, r, size_t(W) * InBytes);
    BYTE* d = out + size_t(r) * 2 * Wo;
    // For 32-bit input the row helper does the first x pixels and the loop finishes the rest. x
    // has to be even, or the loop would start in the middle of a pair.
    LONG x = InBytes == 4 ? rgbrows::Yuy2Row32(s, d, W) : 0;
    for (s += size_t(x) * InBytes, d += 2 * x; x < W; x += 2, s += 2 * InBytes, d += 4) {
      const BYTE* p1 = s + InBytes;
      d[0] = LimitYuv(YOf(s[2], s[1], s[0]));
      d[1] = LimitYuv(UOf(s[2], s[1], s[0]));
      d[2] = LimitYuv(YOf(p1[2], p1[1], p1[0]));
      d[3] = LimitYuv(VOf(s[2], s[1], s[0]));
    }
  }
}

// Luma of the rows of pairs [first, last); chroma of their even picture rows, each pair averaged.
// The chroma row k is written from 'u' and 'v' with the given step between samples (2 for NV12's
// interleaved plane, 1 for planar ones).
template <int InBytes>
static void RgbTo420(const ColorConverter& c, const BYTE* in, BYTE* y, BYTE* u, BYTE* v, size_t chromaPitch,
                     size_t step, LONG first, LONG last,
                     const BYTE* (ColorConverter::*rowOf)(const BYTE*, LONG, size_t) const) {
  const ConversionGeometry& g = c.Geometry();
  const LONG W = g.inputWidth, Wo = g.outputWidth;
  const size_t pitch = size_t(W) * InBytes;
  for (LONG k = first; k < last; ++k) {
    // The even row gives the pair's chroma; its luma is taken in the same pass.
    const BYTE* s = (c.*rowOf)(in, 2 * k, pitch);
    // Picture row 2k goes to luma row 2k, while chroma row k serves rows 2k and 2k + 1.
    BYTE* dy = y + size_t(2 * k) * Wo;
    BYTE* du = u + size_t(k) * chromaPitch;
    BYTE* dv = v + size_t(k) * chromaPitch;
    // The helper's count is in pixel pairs here, not in pixels as for the luma row below.
    LONG j = InBytes == 4 ? rgbrows::ChromaRow32(s, dy, du, dv, step, W / 2) : 0;
    for (s += size_t(j) * 2 * InBytes; j < W / 2; ++j, s += 2 * InBytes) {
      const BYTE* p1 = s + InBytes;
      // No limit is needed: these weights keep luma between 16 and 235.
      dy[2 * j] = static_cast<BYTE>(static_cast<int>(YOf(s[2], s[1], s[0])));
      dy[2 * j + 1] = static_cast<BYTE>(static_cast<int>(YOf(p1[2], p1[1], p1[0])));
      // The two values are averaged as doubles and truncated once, which loses less than averaging
      // stored bytes.
      const double uu = (UOf(s[2], s[1], s[0]) + UOf(p1[2], p1[1], p1[0])) / 2;
      const double vv = (VOf(s[2], s[1], s[0]) + VOf(p1[2], p1[1], p1[0])) / 2;
      du[size_t(j) * step] = LimitYuv(uu);
      dv[size_t(j) * step] = LimitYuv(vv);
    }
    // The odd row adds luma only; its colour does not enter the chroma.
    s = (c.*rowOf)(in, 2 * k + 1, pitch);
    dy += Wo;
    LONG x = InBytes == 4 ? rgbrows::LumaRow32(s, dy, W) : 0;
    for (s += size_t(x) * InBytes; x < W; ++x, s += InBytes) dy[x] = static_cast<BYTE>(static_cast<int>(YOf(s[2], s[1], s[0])));
  }
}

// UPlane and VPlane are indexes into the plane table: 1 and 2 give I420, 2 and 1 give YV12.
template <int InBytes, int UPlane, int VPlane>
void ColorConverter::RgbToPlanar(const BYTE* in, BYTE* out, LONG first, LONG last) const {
  const size_t Wo = size_t(m_geometry.outputWidth), Ho = size_t(m_geometry.outputHeight);
  // For a 16 by 8 output the planes begin at 0, 128 and 160. The offsets use the output size, so a
  // larger output moves the chroma.
  BYTE* planes[3] = {out, out + Wo * Ho, out + Wo * Ho + Wo * Ho / 4};
  // RgbRow is private, so the free function gets it as a member pointer; the parameter type picks
  // the const overload.
  RgbTo420<InBytes>(*this, in, out, planes[UPlane], planes[VPlane], Wo / 2, 1, first, last, &ColorConverter::RgbRow);
}

template <int InBytes>
void ColorConverter::RgbToNv12(const BYTE* in, BYTE* out, LONG first, LONG last) const {
  const size_t Wo = size_t(m_geometry.outputWidth), Ho = size_t(m_geometry.outputHeight);
  BYTE* chroma = out + Wo * Ho;
  // U and V share one plane: V starts one byte later, both advance by 2, and a chroma row is as
  // long as a luma row.
  RgbTo420<InBytes>(*this, in, out, chroma, chroma + 1, Wo, 2, first, last, &ColorConverter::RgbRow);
}

// Chroma is repeated, not interpolated: both pixels of a pair use the same U and V, and with 4:2:0
// input both rows of a row pair do too.
template <PixelLayout In, int OutBytes>
void ColorConverter::YuvToRgb(const BYTE* in, BYTE* out, LONG first, LONG last) const {
  const size_t W = size_t(m_geometry.inputWidth), H = size_t(m_geometry.inputHeight);
  const size_t Wo = size_t(m_geometry.outputWidth);
  const BYTE* second = in + W * H;
  const BYTE* third = second + W * H / 4;
  // YV12 stores V before U, so the two plane pointers trade places.
  const BYTE* uPlane = In == PixelLayout::YV12 ? third : second;
  const BYTE* vPlane = In == PixelLayout::YV12 ? second : third;
  for (size_t r = 2 * size_t(first); r < 2 * size_t(last); ++r) {
    BYTE* d = RgbRow(out, LONG(r), Wo * OutBytes);
    for (size_t x = 0; x < W; ++x, d += OutBytes) {
      int y, u, v;
      if (In == PixelLayout::YUY2) {
        // For x = 5 the group starts at byte 8: Y is at byte 10, U at 9 and V at 11.
        const BYTE* p = in + r * 2 * W + (x / 2) * 4;
        y = p[(x & 1) * 2];
        u = p[1];
        v = p[3];
      } else if (In == PixelLayout::NV12) {
        y = in[r * W + x];
        // Clearing the low bit finds the pair's U: x = 5 reads U at 4 and V at 5.
        const BYTE* c = second + (r / 2) * W + (x & ~size_t(1));
        u = c[0];
        v = c[1];
      } else {
        y = in[r * W + x];
        u = uPlane[(r / 2) * (W / 2) + x / 2];
        v = vPlane[(r / 2) * (W / 2) + x / 2];
      }
      // Three bytes are written; in RGB32 the fourth keeps what the buffer held.
      YuvToBgr(y, u, v, d);
    }
  }
}

// Luma is copied and each chroma row is used for two output rows, without blending. NV12 input
// takes this path as well, reading U and V from its interleaved plane.
template <PixelLayout In>
void ColorConverter::Planar420ToYuy2(const BYTE* in, BYTE* out, LONG*) const {
  const size_t W = size_t(m_geometry.inputWidth), H = size_t(m_geometry.inputHeight);
  const size_t Wo = size_t(m_geometry.outputWidth);
  const BYTE* second = in + W * H;
  const BYTE* third = second + W * H / 4;
  const BYTE* uPlane = In == PixelLayout::YV12 ? third : second;
  const BYTE* vPlane = In == PixelLayout::YV12 ? second : third;
  for (size_t r = 0; r < H; ++r) {
    const BYTE* y = in + r * W;
    BYTE* d = out + r * 2 * Wo;
    for (size_t j = 0; j < W / 2; ++j, d += 4) {
      d[0] = y[2 * j];
      d[2] = y[2 * j + 1];
      if (In == PixelLayout::NV12) {
        d[1] = second[(r / 2) * W + 2 * j];
        d[3] = second[(r / 2) * W + 2 * j + 1];
      } else {
        d[1] = uPlane[(r / 2) * (W / 2) + j];
        d[3] = vPlane[(r / 2) * (W / 2) + j];
      }
    }
  }
}

// Exchanging the second and third planes is its own inverse, so this serves I420 to YV12 and the
// way back.
void ColorConverter::PlanarSwap(const BYTE* in, BYTE* out, LONG*) const {
  const size_t W = size_t(m_geometry.inputWidth), H = size_t(m_geometry.inputHeight);
  const size_t Wo = size_t(m_geometry.outputWidth), Ho = size_t(m_geometry.outputHeight);
  // Copies row by row because the pitches may differ; output beyond the input's width or height is
  // left untouched.
  for (size_t r = 0; r < H; ++r) std::memcpy(out + r * Wo, in + r * W, W);
  const BYTE* in2 = in + W * H;
  const BYTE* in3 = in2 + W * H / 4;
  BYTE* out2 = out + Wo * Ho;
  BYTE* out3 = out2 + Wo * Ho / 4;
  for (size_t k = 0; k < H / 2; ++k) {
    std::memcpy(out3 + k * (Wo / 2), in2 + k * (W / 2), W / 2);
    std::memcpy(out2 + k * (Wo / 2), in3 + k * (W / 2), W / 2);
  }
}

template <bool SwapPlanes>
void ColorConverter::PlanarToNv12(const BYTE* in, BYTE* out, LONG*) const {
  const size_t W = size_t(m_geometry.inputWidth), H = size_t(m_geometry.inputHeight);
  const size_t Wo = size_t(m_geometry.outputWidth), Ho = size_t(m_geometry.outputHeight);
  for (size_t r = 0; r < H; ++r) std::memcpy(out + r * Wo, in + r * W, W);
  const BYTE* in2 = in + W * H;
  const BYTE* in3 = in2 + W * H / 4;
  // Set for YV12, whose second plane is V; the interleaved output needs U first.
  const BYTE* u = SwapPlanes ? in3 : in2;
  const BYTE* v = SwapPlanes ? in2 : in3;
  BYTE* chroma = out + Wo * Ho;
  for (size_t k = 0; k < H / 2; ++k)
    for (size_t j = 0; j < W / 2; ++j) {
      chroma[k * Wo + 2 * j] = u[k * (W / 2) + j];
      chroma[k * Wo + 2 * j + 1] = v[k * (W / 2) + j];
    }
}

// Takes luma from every even byte and combines the chroma of two rows into one, as 4:2:0 has half
// the chroma rows of YUY2.
template <int UPlane, int VPlane>
void ColorConverter::Yuy2ToPlanar(const BYTE* in, BYTE* out, LONG*) const {
  const size_t W = size_t(m_geometry.inputWidth), H = size_t(m_geometry.inputHeight);
  const size_t Wo = size_t(m_geometry.outputWidth), Ho = size_t(m_geometry.outputHeight);
  BYTE* planes[3] = {out, out + Wo * Ho, out + Wo * Ho + Wo * Ho / 4};
  for (size_t r = 0; r < H; ++r)
    for (size_t x = 0; x < W; ++x) out[r * Wo + x] = in[r * 2 * W + 2 * x];
  for (size_t k = 0; k < H / 2; ++k) {
    const BYTE* a = in + 2 * k * 2 * W;
    const BYTE* b = a + 2 * W;
    for (size_t j = 0; j < W / 2; ++j) {
      // Each value is halved before the sum, so two odd values lose one: 101 and 103 give 50 + 51
      // = 101, not 102.
      planes[UPlane][k * (Wo / 2) + j] = BYTE(a[4 * j + 1] / 2 + b[4 * j + 1] / 2);
      planes[VPlane][k * (Wo / 2) + j] = BYTE(a[4 * j + 3] / 2 + b[4 * j + 3] / 2);
    }
  }
}

// Uses the same luma copy and chroma halving as the planar version, but writes U and V alternately
// into one plane.
void ColorConverter::Yuy2ToNv12(const BYTE* in, BYTE* out, LONG* outLength) const {
  const size_t W = size_t(m_geometry.inputWidth), H = size_t(m_geometry.inputHeight);
  const size_t Wo = size_t(m_geometry.outputWidth), Ho = size_t(m_geometry.outputHeight);
  for (size_t r = 0; r < H; ++r)
    for (size_t x = 0; x < W; ++x) out[r * Wo + x] = in[r * 2 * W + 2 * x];
  BYTE* chroma = out + Wo * Ho;
  for (size_t k = 0; k < H / 2; ++k) {
    const BYTE* a = in + 2 * k * 2 * W;
    const BYTE* b = a + 2 * W;
    for (size_t j = 0; j < W / 2; ++j) {
      chroma[k * Wo + 2 * j] = BYTE(a[4 * j + 1] / 2 + b[4 * j + 1] / 2);
      chroma[k * Wo + 2 * j + 1] = BYTE(a[4 * j + 3] / 2 + b[4 * j + 3] / 2);
    }
  }
  // This routine sets the length itself, so the caller's preset is replaced; 16 by 8 on both sides
  // gives 192. A null pointer is allowed.
  if (outLength) *outLength = LONG(Wo * H * 3 / 2);
}

template <int UPlane, int VPlane>
void ColorConverter::Nv12ToPlanar(const BYTE* in, BYTE* out, LONG*) const {
  const size_t W = size_t(m_geometry.inputWidth), H = size_t(m_geometry.inputHeight);
  const size_t Wo = size_t(m_geometry.outputWidth), Ho = size_t(m_geometry.outputHeight);
  BYTE* planes[3] = {out, out + Wo * Ho, out + Wo * Ho + Wo * Ho / 4};
  for (size_t r = 0; r < H; ++r) std::memcpy(out + r * Wo, in + r * W, W);
  // The interleaved input rows are W bytes long, and each is split into two half-width rows.
  const BYTE* chroma = in + W * H;
  for (size_t k = 0; k < H / 2; ++k)
    for (size_t j = 0; j < W / 2; ++j) {
      // (k * Wo) / 2 equals k half-width rows because the output width is required to be even.
      planes[UPlane][(k * Wo) / 2 + j] = chroma[k * W + 2 * j];
      planes[VPlane][(k * Wo) / 2 + j] = chroma[k * W + 2 * j + 1];
    }
}

// Maps the layout pair to a template instance. At most one of the two pointers is set, and Convert
// uses that to tell whole-picture routines from those that run in bands. Equal layouts and RGB to
// RGB find nothing.
bool ColorConverter::Select(PixelLayout in, PixelLayout out) {
  using L = PixelLayout;
  Routine r = nullptr;
  BandRoutine b = nullptr;
  switch (in) {
    case L::RGB32:
    case L::RGB24: {
      // The template argument is the number of bytes per RGB pixel, 4 or 3.
      const bool b4 = in == L::RGB32;
      switch (out) {
        case L::YUY2: b = b4 ? &ColorConverter::RgbToYuy2<4> : &ColorConverter::RgbToYuy2<3>; break;
        case L::I420: b = b4 ? &ColorConverter::RgbToPlanar<4, 1, 2> : &ColorConverter::RgbToPlanar<3, 1, 2>; break;
        case L::YV12: b = b4 ? &ColorConverter::RgbToPlanar<4, 2, 1> : &ColorConverter::RgbToPlanar<3, 2, 1>; break;
        case L::NV12: b = b4 ? &ColorConverter::RgbToNv12<4> : &ColorConverter::RgbToNv12<3>; break;
        default: break;
      }
      break;
    }
    case L::I420:
      switch (out) {
        case L::YV12: r = &ColorConverter::PlanarSwap; break;
        case L::NV12: r = &ColorConverter::PlanarToNv12<false>; break;
        case L::RGB32: b = &ColorConverter::YuvToRgb<L::I420, 4>; break;
        case L::RGB24: b = &ColorConverter::YuvToRgb<L::I420, 3>; break;
        case L::YUY2: r = &ColorConverter::Planar420ToYuy2<L::I420>; break;
        default: break;
      }
      break;
    case L::YV12:
      switch (out) {
        case L::I420: r = &ColorConverter::PlanarSwap; break;
        case L::NV12: r = &ColorConverter::PlanarToNv12<true>; break;
        case L::RGB32: b = &ColorConverter::YuvToRgb<L::YV12, 4>; break;
        case L::RGB24: b = &ColorConverter::YuvToRgb<L::YV12, 3>; break;
        case L::YUY2: r = &ColorConverter::Planar420ToYuy2<L::YV12>; break;
        default: break;
      }
      break;
    case L::YUY2:
      switch (out) {
        case L::I420: r = &ColorConverter::Yuy2ToPlanar<1, 2>; break;
        case L::YV12: r = &ColorConverter::Yuy2ToPlanar<2, 1>; break;
        case L::NV12: r = &ColorConverter::Yuy2ToNv12; break;
        case L::RGB32: b = &ColorConverter::YuvToRgb<L::YUY2, 4>; break;
        case L::RGB24: b = &ColorConverter::YuvToRgb<L::YUY2, 3>; break;
        default: break;
      }
      break;
    case L::NV12:
      switch (out) {
        case L::I420: r = &ColorConverter::Nv12ToPlanar<1, 2>; break;
        case L::YV12: r = &ColorConverter::Nv12ToPlanar<2, 1>; break;
        case L::RGB32: b = &ColorConverter::YuvToRgb<L::NV12, 4>; break;
        case L::RGB24: b = &ColorConverter::YuvToRgb<L::NV12, 3>; break;
        case L::YUY2: r = &ColorConverter::Planar420ToYuy2<L::NV12>; break;
        default: break;
      }
      break;
    default: break;
  }
  // Both pointers are overwritten even when nothing was found, so an earlier choice does not
  // survive a failed one.
  m_routine = r;
  m_band = b;
  const bool found = r || b;
  // With the layouts at None, BytesOf yields 0 and the size queries report that no conversion is
  // possible.
  m_input = found ? in : PixelLayout::None;
  m_output = found ? out : PixelLayout::None;
  return found;
}
