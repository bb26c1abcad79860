// CPU models of the key and colouring pixel shaders: bilinear, clamped sampling at texel centres as the
// GPU does, and a record of how close each decision came to its boundary, so pixels whose outcome
// depends on rounding can be left out of a comparison.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace KeyingTest {

struct Vec4 {
  float r = 0, g = 0, b = 0, a = 0;
  Vec4 operator+(const Vec4& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  Vec4 operator*(float k) const { return {r * k, g * k, b * k, a * k}; }
};

struct Image {
  int width = 0, height = 0;
  std::vector<Vec4> pixels;
  Image(int w, int h) : width(w), height(h), pixels(size_t(w) * h) {}
  Vec4& At(int x, int y) { return pixels[size_t(y) * width + x]; }
  // Coordinates outside the image repeat the edge texel: x = -1 reads column 0.
  Vec4 Texel(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return pixels[size_t(y) * width + x];
  }
  Vec4 Sample(float u, float v) const {
    // Texel i has its centre at (i + 0.5) / width, hence the half. With width 128, u = 0.5 gives x
    // = 63.5, an equal mix of columns 63 and 64.
    const float x = u * width - 0.5f, y = v * height - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    const Vec4 top = Texel(x0, y0) * (1 - fx) + Texel(x0 + 1, y0) * fx;
    const Vec4 bottom = Texel(x0, y0 + 1) * (1 - fx) + Texel(x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
  }
  // 8-bit BGRA rows, top-down, values rounded as an 8-bit target stores them.
  std::vector<uint8_t> Bgra() const {
    std::vector<uint8_t> out(pixels.size() * 4);
    auto q = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (size_t i = 0; i < pixels.size(); ++i) {
      out[i * 4 + 0] = q(pixels[i].b);
      out[i * 4 + 1] = q(pixels[i].g);
      out[i * 4 + 2] = q(pixels[i].r);
      out[i * 4 + 3] = q(pixels[i].a);
    }
    return out;
  }
  // The image as stored in an 8-bit texture.
  Image Quantised() const {
    Image out(width, height);
    for (size_t i = 0; i < pixels.size(); ++i) {
      auto q = [](float v) { return std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; };
      out.pixels[i] = {q(pixels[i].r), q(pixels[i].g), q(pixels[i].b), q(pixels[i].a)};
    }
    return out;
  }
};

// The smallest distance of any comparison from its boundary while one pixel is computed.
inline float& Margin() {
  // One value shared by all callers. Greater only lowers it, so it must be set back to 1 before
  // each pixel.
  static float margin = 1.0f;
  return margin;
}
// Exact ties (sums of whole texels such as 0 or 5) come out the same on both sides and are not counted.
inline bool Greater(float a, float b) {
  if (a != b) Margin() = std::min(Margin(), std::fabs(a - b));
  return a > b;
}

struct Uv {
  float u, v;
};

// Excess of the key channel over the larger of the other two: in green mode 1 for pure green, 0
// for grey, -1 for pure red.
inline float KeyStrength(const Vec4& c, float blue) {
  return blue == 1.0f ? c.b - std::max(c.r, c.g) : c.g - std::max(c.r, c.b);
}

inline Vec4 ThresholdPixel(const Image& picture, Uv p, float curve, float softness, float threshold, float shrink,
                           float blue) {
  Vec4 c = picture.Sample(p.u, p.v);
  if (Greater(KeyStrength(c, blue), threshold)) {
    c.a = 0;
  } else {
    c.a = 1;
    // A shift in texture coordinates: at shrink 1 and 128 texels it is 0.64 of a texel. One keyed
    // neighbour is enough to clear an opaque pixel, which narrows the matte.
    const float d = 0.005f * shrink;
    if (d > 0) {
      const Uv offsets[4] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
      for (const Uv& o : offsets)
        if (Greater(KeyStrength(picture.Sample(p.u + d * o.u, p.v + d * o.v), blue), threshold)) c.a = 0;
    }
  }
  // This comes after the key test because it alters the channels that test reads. A value below
  // the curve becomes 0, and one above it may go negative once softness is subtracted.
  c.g = Greater(curve, c.g) ? 0 : c.g - softness;
  c.b = Greater(curve, c.b) ? 0 : c.b - softness;
  return c;
}

inline Vec4 ChromaPixel(const Image& picture, const Image& threshold, Uv p, float soften, float blue) {
  const Vec4 t = threshold.Sample(p.u, p.v);
  Vec4 c = picture.Sample(p.u, p.v);
  c.a = t.a;
  float g = t.g, b = t.b;
  // The sum takes its colour from the picture at the centre but from the threshold image at the
  // four neighbours.
  Vec4 sum = c;
  const Uv offsets[4] = {{0, -0.005f}, {0, 0.005f}, {-0.005f, 0}, {0.005f, 0}};
  for (const Uv& o : offsets) {
    const Vec4 s = threshold.Sample(p.u + soften * o.u, p.v + soften * o.v);
    g = std::min(g, s.g);
    b = std::min(b, s.b);
    sum = sum + s;
  }
  // An opaque centre is on the border if the five alphas fall short of 5, a clear one if they
  // exceed 0. One clear neighbour of four gives 4, and the averaged alpha becomes 0.8.
  const bool border = Greater(t.a, 0) ? Greater(5, sum.a) : Greater(sum.a, 0);
  if (border && soften > 0) {
    c = sum * 0.2f;
  } else {
    // Away from the border the minimum over the neighbours is dropped for the centre value.
    g = t.g;
    b = t.b;
  }
  if (blue == 1.0f)
    c.b = b;
  else
    c.g = g;
  return c;
}

inline Vec4 ColoringPixel(const Image& picture, Uv p, float brightness, float red, float green, float blue,
                          float saturation) {
  const Vec4 c = picture.Sample(p.u, p.v);
  const float l = c.r * 0.2125f + c.g * 0.7154f + c.b * 0.0721f;
  auto mix = [&](float v) { return l + (v - l) * saturation; };
  return {mix(c.r) * red + brightness, mix(c.g) * green + brightness, mix(c.b) * blue + brightness, c.a};
}

inline float NineAlphas(const Image& image, Uv p, float step) {
  const Uv offsets[9] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
  float sum = 0;
  for (const Uv& o : offsets) sum += image.Sample(p.u + step * o.u, p.v + step * o.v).a;
  return sum;
}

inline Vec4 ShadowPixel(const Image& silhouette, Uv p, float skewX, float skewY, float scaleX, float scaleY,
                        float offsetX, float offsetY, float raise, float h) {
  // Works backwards from the output pixel to the silhouette point that lands on it, so dividing by
  // a scale of 0.5 halves the shadow. Both skews use the unskewed p.
  Uv q{p.u - p.v * skewX, p.v - p.u * skewY};
  q = {(q.u + offsetX) / scaleX, (q.v + offsetY) / scaleY};
  const float sum = NineAlphas(silhouette, q, raise * h);
  if (Greater(sum, 0)) return {0, 0, 0, sum / 9};
  return {1, 1, 1, silhouette.Sample(q.u, q.v).a};
}

inline Vec4 BlurPixel(const Image& shadow, Uv p, float blur) {
  const float a = NineAlphas(shadow, p, blur * 0.015f) / 9;
  return Greater(a, 0) ? Vec4{0, 0, 0, a} : Vec4{1, 1, 1, a};
}

inline Vec4 PostProcessPixel(const Image& picture, const Image& shadow, Uv p, float enabled, float opacity,
                             float reject) {
  Vec4 c = picture.Sample(p.u, p.v);
  const Vec4 s = shadow.Sample(p.u, p.v);
  bool shadowed = false;
  // Clear shadow pixels are white, so green and blue of 0 mark the real shadow.
  if (Greater(0.9f, c.a) && enabled != 0 && Greater(s.a, 0) && !Greater(s.g, 0) && !Greater(s.b, 0)) {
    // With shadow alpha 0.8 and opacity 0.25, a is 0.6 and covers a picture alpha of 0.5.
    const float a = s.a * (1 - opacity);
    if (Greater(a, c.a) || Greater(reject, c.a)) {
      c = {0, 0, 0, a};
      shadowed = true;
    }
  }
  // Skipped for shadowed pixels, whose alpha is now the shadow's and may lie below reject.
  if (!shadowed && Greater(reject, c.a)) c.a = 0;
  return c;
}

}  // namespace KeyingTest
