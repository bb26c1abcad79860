/*
 * Draws one triangle at a time into the target image held in m_state. DrawTriangle culls, orders
 * the vertices, picks the texture filter, then walks the clipped bounding box. Each covered pixel
 * gets interpolated colours, which Sample may modulate through Texel before Write blends and packs
 * them. Four-float colours run alpha, red, green, blue throughout, so index 0 is the alpha. The
 * state is read only, but the target's pixels change, so the order of overlapping triangles
 * matters.
 */
#include "Rasterizer.h"

#include <algorithm>
#include <cmath>

namespace mcd3d {
namespace {

// Twice the signed area of triangle a, b, p. With y pointing down it is positive for clockwise
// order: (0,0), (4,0), (0,4) gives 16.
float Edge(const ScreenVertex& a, const ScreenVertex& b, float px, float py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// With the interior on the positive side: a top edge runs right along a row, a left edge runs up.
bool TopLeft(const ScreenVertex& a, const ScreenVertex& b) {
  // Neighbours of the same winding walk their shared edge in opposite directions, so just one of
  // them owns a pixel centre lying exactly on it.
  const float dx = b.x - a.x, dy = b.y - a.y;
  return (dy == 0.0f && dx > 0.0f) || dy < 0.0f;
}

int Address(int i, int size, DWORD mode) {
  if (mode == D3DTADDRESS_CLAMP) return std::clamp(i, 0, size - 1);
  const int m = i % size;  // wrap (mirror and border are treated as wrap)
  // The remainder keeps the sign of i: for size 4, i = -1 gives m = -1 and wraps to texel 3.
  return m < 0 ? m + size : m;
}

float BlendFactor(DWORD blend, const float src[4], int channel) {
  switch (blend) {
    case D3DBLEND_ZERO: return 0.0f;
    case D3DBLEND_SRCALPHA: return src[0];
    case D3DBLEND_INVSRCALPHA: return 1.0f - src[0];
    default: (void)channel; return 1.0f;
  }
}

}  // namespace

void Rasterizer::Texel(int x, int y, float out[4]) const {
  const TextureImage& t = *m_state.texture;
  const DWORD p = t.pixels[static_cast<size_t>(Address(y, static_cast<int>(t.height), m_state.addressV)) * t.width +
                           Address(x, static_cast<int>(t.width), m_state.addressU)];
  out[0] = ((p >> 24) & 0xFF) / 255.0f;
  out[1] = ((p >> 16) & 0xFF) / 255.0f;
  out[2] = ((p >> 8) & 0xFF) / 255.0f;
  out[3] = (p & 0xFF) / 255.0f;
}

void Rasterizer::Sample(float u, float v, bool minify, float out[4]) const {
  const TextureImage& t = *m_state.texture;
  const float fx = u * t.width, fy = v * t.height;
  const DWORD filter = minify ? m_state.minFilter : m_state.magFilter;
  if (filter <= D3DTEXF_POINT) {
    Texel(static_cast<int>(std::floor(fx)), static_cast<int>(std::floor(fy)), out);
    return;
  }
  // Every smoother filter is bilinear on this device.
  const float x = fx - 0.5f, y = fy - 0.5f;
  // Texel centres sit at half coordinates. With width 4 and u = 0.5, x is 1.5, so texels 1 and 2
  // get half the weight each.
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float wx = x - x0, wy = y - y0;
  float c00[4], c10[4], c01[4], c11[4];
  Texel(x0, y0, c00);
  Texel(x0 + 1, y0, c10);
  Texel(x0, y0 + 1, c01);
  Texel(x0 + 1, y0 + 1, c11);
  for (int i = 0; i < 4; ++i)
    out[i] = (c00[i] * (1 - wx) + c10[i] * wx) * (1 - wy) + (c01[i] * (1 - wx) + c11[i] * wx) * wy;
}

void Rasterizer::Write(int x, int y, const float src[4]) const {
  DWORD& p = m_state.target[static_cast<size_t>(y) * m_state.width + x];
  float out[4] = {src[0], src[1], src[2], src[3]};
  // Blending reads the pixel already in the target, and the alpha channel goes through the same
  // factors as the colours.
  if (m_state.alphaBlend) {
    const float dst[4] = {((p >> 24) & 0xFF) / 255.0f, ((p >> 16) & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f,
                          (p & 0xFF) / 255.0f};
    for (int i = 0; i < 4; ++i)
      out[i] = src[i] * BlendFactor(m_state.srcBlend, src, i) + dst[i] * BlendFactor(m_state.destBlend, src, i);
  }
  DWORD packed = 0;
  for (int i = 0; i < 4; ++i)
    packed = (packed << 8) | static_cast<DWORD>(std::lround(std::clamp(out[i], 0.0f, 1.0f) * 255.0f));
  p = packed;
}

void Rasterizer::DrawTriangle(const ScreenVertex& a, const ScreenVertex& b0, const ScreenVertex& c0) const {
  float area = Edge(a, b0, c0.x, c0.y);
  if (area == 0.0f || !std::isfinite(area)) return;
  // Positive area is clockwise on the screen.
  if ((m_state.cullMode == D3DCULL_CCW && area < 0) || (m_state.cullMode == D3DCULL_CW && area > 0)) return;
  // Swapping two vertices makes the area positive, so the inside test below needs only one sign.
  const ScreenVertex& b = area > 0 ? b0 : c0;
  const ScreenVertex& c = area > 0 ? c0 : b0;
  area = std::fabs(area);

  bool minify = false;
  if (m_state.texture) {
    const float texArea = std::fabs((b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u)) *
                          m_state.texture->width * m_state.texture->height;
    // Both areas are doubled, so this compares texels with pixels. The slack keeps a 1:1 mapping
    // on magFilter despite rounding.
    minify = texArea > area * 1.0001f;
  }

  // Pixel centres are integers, so ceil and floor give the first and last candidates; right and
  // bottom of the clip are exclusive.
  const int x0 = std::max<int>(m_state.clip.left, static_cast<int>(std::ceil(std::min({a.x, b.x, c.x}))));
  const int x1 = std::min<int>(m_state.clip.right - 1, static_cast<int>(std::floor(std::max({a.x, b.x, c.x}))));
  const int y0 = std::max<int>(m_state.clip.top, static_cast<int>(std::ceil(std::min({a.y, b.y, c.y}))));
  const int y1 = std::min<int>(m_state.clip.bottom - 1, static_cast<int>(std::floor(std::max({a.y, b.y, c.y}))));
  const bool tlA = TopLeft(b, c), tlB = TopLeft(c, a), tlC = TopLeft(a, b);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const float px = static_cast<float>(x), py = static_cast<float>(y);
      // Each value belongs to the edge opposite its vertex; divided by the area, the three are
      // weights that sum to 1.
      const float wa = Edge(b, c, px, py), wb = Edge(c, a, px, py), wc = Edge(a, b, px, py);
      if (wa < 0 || wb < 0 || wc < 0) continue;
      if ((wa == 0 && !tlA) || (wb == 0 && !tlB) || (wc == 0 && !tlC)) continue;
      const float la = wa / area, lb = wb / area, lc = wc / area;
      const float z = la * a.z + lb * b.z + lc * c.z;
      if (z < 0.0f || z > 1.0f) continue;  // outside the depth range
      // Perspective-correct weights.
      const float pa = la * a.rhw, pb = lb * b.rhw, pc = lc * c.rhw;
      const float sum = pa + pb + pc;
      // Written as a negation so that a NaN sum is skipped too, before the divisions.
      if (!(sum > 0.0f)) continue;
      const float ka = pa / sum, kb = pb / sum, kc = pc / sum;
      float colour[4] = {ka * a.a + kb * b.a + kc * c.a, ka * a.r + kb * b.r + kc * c.r,
                         ka * a.g + kb * b.g + kc * c.g, ka * a.b + kb * b.b + kc * c.b};
      if (m_state.texture) {
        float texel[4];
        Sample(ka * a.u + kb * b.u + kc * c.u, ka * a.v + kb * b.v + kc * c.v, minify, texel);
        // Stage 0 defaults: colour = texture x diffuse, alpha = texture.
        colour[0] = texel[0];
        for (int i = 1; i < 4; ++i) colour[i] *= texel[i];
      }
      Write(x, y, colour);
    }
  }
}

}  // namespace mcd3d
