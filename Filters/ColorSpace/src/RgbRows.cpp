/*
 * Converts the leading part of a BGRX row to luma, averaged chroma or packed YUY2 and returns how
 * far it got. The exported functions test the processor before entering an AVX2 routine, and
 * otherwise return 0 with nothing written. Load4 widens four pixels to doubles, Y4, U4 and V4
 * evaluate the formulas, and the results are truncated and packed to bytes. The loops take whole
 * blocks, so no load or store passes the pixels counted.
 */
#include "RgbRows.h"

#include <immintrin.h>

namespace rgbrows {

namespace {

bool HasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

struct Channels {
  __m256d r, g, b;
};

// B, G, R of four BGRX pixels as doubles.
__attribute__((target("avx2"))) inline Channels Load4(const BYTE* p) {
  const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Shifting and masking leave one byte per lane: 0x55332211 gives B 0x11, G 0x22, R 0x33, and the
  // fourth byte drops out.
  const __m128i mask = _mm_set1_epi32(0xFF);
  Channels c;
  c.b = _mm256_cvtepi32_pd(_mm_and_si128(px, mask));
  c.g = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(px, 8), mask));
  c.r = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(px, 16), mask));
  return c;
}

// 0.257 R + 0.504 G + 0.098 B + 16, left to right.
__attribute__((target("avx2"))) inline __m256d Y4(const Channels& c) {
  // Multiply and add stay separate: a fused operation rounds once instead of twice and could end
  // in a different byte.
  __m256d t = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.257), c.r), _mm256_mul_pd(_mm256_set1_pd(0.504), c.g));
  t = _mm256_add_pd(t, _mm256_mul_pd(_mm256_set1_pd(0.098), c.b));
  return _mm256_add_pd(t, _mm256_set1_pd(16));
}

// -0.148 R - 0.291 G + 0.439 B + 128.
__attribute__((target("avx2"))) inline __m256d U4(const Channels& c) {
  __m256d t = _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(-0.148), c.r), _mm256_mul_pd(_mm256_set1_pd(0.291), c.g));
  t = _mm256_add_pd(t, _mm256_mul_pd(_mm256_set1_pd(0.439), c.b));
  return _mm256_add_pd(t, _mm256_set1_pd(128));
}

// 0.439 R - 0.368 G - 0.071 B + 128.
__attribute__((target("avx2"))) inline __m256d V4(const Channels& c) {
  __m256d t = _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(0.439), c.r), _mm256_mul_pd(_mm256_set1_pd(0.368), c.g));
  t = _mm256_sub_pd(t, _mm256_mul_pd(_mm256_set1_pd(0.071), c.b));
  return _mm256_add_pd(t, _mm256_set1_pd(128));
}

// Limited to 0..255, then truncated.
__attribute__((target("avx2"))) inline __m128i Limit4(__m256d v) {
  v = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255));
  return _mm256_cvttpd_epi32(v);
}

__attribute__((target("avx2"))) LONG Luma(const BYTE* rgb, BYTE* y, LONG width) {
  LONG x = 0;
  for (; x + 8 <= width; x += 8) {
    // Y lies between 16 and 0.859 * 255 + 16 = 235.045, so truncation needs no limit and the packs
    // do not saturate.
    const __m128i a = _mm256_cvttpd_epi32(Y4(Load4(rgb + 4 * x)));
    const __m128i b = _mm256_cvttpd_epi32(Y4(Load4(rgb + 4 * x + 16)));
    const __m128i words = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(y + x), _mm_packus_epi16(words, words));
  }
  return x;
}

// With a luma row, the luma of the same eight pixels is stored too (the row is read once).
__attribute__((target("avx2"))) LONG Chroma(const BYTE* rgb, BYTE* y, BYTE* u, BYTE* v, size_t step, LONG pairs) {
  const __m256d half = _mm256_set1_pd(2);
  LONG j = 0;
  for (; j + 4 <= pairs; j += 4) {
    const Channels c0 = Load4(rgb + 8 * j), c1 = Load4(rgb + 8 * j + 16);
    if (y) {
      const __m128i words = _mm_packs_epi32(_mm256_cvttpd_epi32(Y4(c0)), _mm256_cvttpd_epi32(Y4(c1)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(y + 2 * size_t(j)), _mm_packus_epi16(words, words));
    }
    // (U of the first pixel + U of the second) / 2 for each pair: u01 v01 u23 v23.
    const __m128i p0 = Limit4(_mm256_div_pd(_mm256_hadd_pd(U4(c0), V4(c0)), half));
    // The mean is taken before truncation: a red and a blue pixel give U (90.26 + 239.945) / 2 =
    // 165.1, so 165; truncating each first would give 164.
    const __m128i p1 = Limit4(_mm256_div_pd(_mm256_hadd_pd(U4(c1), V4(c1)), half));
    alignas(16) int32_t s[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(s), p0);
    _mm_store_si128(reinterpret_cast<__m128i*>(s + 4), p1);
    // With V right behind U, as in NV12, p0 and p1 already hold the output order and one
    // eight-byte store suffices. Other placements are written sample by sample.
    if (step == 2 && v == u + 1) {
      const __m128i words = _mm_packs_epi32(p0, p1);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(u + 2 * size_t(j)), _mm_packus_epi16(words, words));
    } else {
      for (int i = 0; i < 4; ++i) {
        u[(size_t(j) + i) * step] = BYTE(s[2 * i]);
        v[(size_t(j) + i) * step] = BYTE(s[2 * i + 1]);
      }
    }
  }
  return j;
}

__attribute__((target("avx2"))) LONG Yuy2(const BYTE* rgb, BYTE* out, LONG width) {
  LONG x = 0;
  // Steps of four keep the returned count even, so the caller resumes on a pair boundary: width 14
  // returns 12.
  for (; x + 4 <= width; x += 4) {
    const Channels c = Load4(rgb + 4 * x);
    const __m128i y = Limit4(Y4(c));
    const __m128i u = Limit4(U4(c));
    const __m128i v = Limit4(V4(c));
    // u0 v0 u2 v2, then y0 u0 y1 v0 y2 u2 y3 v2.
    const __m128i uv = _mm_blend_epi16(u, _mm_slli_si128(v, 4), 0xCC);
    // The 0xCC blend put v0 and v2, moved up one lane, over u1 and u3, so the chroma of odd pixels
    // is dropped before interleaving.
    const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi32(y, uv), _mm_unpackhi_epi32(y, uv));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * size_t(x)), _mm_packus_epi16(words, words));
  }
  return x;
}

}  // namespace

LONG LumaRow32(const BYTE* rgb, BYTE* y, LONG width) { return HasAvx2() ? Luma(rgb, y, width) : 0; }

// The result counts pairs, not pixels: 961 pairs return 960, or 1920 pixels of luma when 'y' is
// given.
LONG ChromaRow32(const BYTE* rgb, BYTE* y, BYTE* u, BYTE* v, size_t step, LONG pairs) {
  return HasAvx2() ? Chroma(rgb, y, u, v, step, pairs) : 0;
}

LONG Yuy2Row32(const BYTE* rgb, BYTE* yuy2, LONG width) { return HasAvx2() ? Yuy2(rgb, yuy2, width) : 0; }

}  // namespace rgbrows
