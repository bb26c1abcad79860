// Fixed-function triangle drawing of the software device into an A8R8G8B8 image: pixel centres on integer
// coordinates, the top-left fill rule, perspective-correct texture coordinates and colours.
#pragma once

#include <vector>

#include <Direct3D9/d3d9types.h>

namespace mcd3d {

// A vertex after the viewport transform: screen position, z in [0, 1], 1 / w, colour as 0..1 floats.
struct ScreenVertex {
  float x, y, z, rhw;
  float a, r, g, b;
  float u, v;
};

// A texture's level 0 as A8R8G8B8 pixels.
struct TextureImage {
  const DWORD* pixels = nullptr;
  UINT width = 0;
  UINT height = 0;
};

class Rasterizer {
 public:
  struct State {
    DWORD* target = nullptr;  // A8R8G8B8, width x height, packed
    UINT width = 0, height = 0;
    RECT clip{};                    // viewport: pixels outside are left alone
    const TextureImage* texture = nullptr;  // null: the diffuse colour alone
    DWORD magFilter = 1, minFilter = 1;     // D3DTEXF_*
    DWORD addressU = 1, addressV = 1;       // D3DTADDRESS_*
    DWORD cullMode = 3;                     // D3DCULL_*
    bool alphaBlend = false;
    DWORD srcBlend = 2, destBlend = 1;      // D3DBLEND_*
  };

  explicit Rasterizer(const State& state) : m_state(state) {}
  void DrawTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) const;

 private:
  void Sample(float u, float v, bool minify, float out[4]) const;
  void Texel(int x, int y, float out[4]) const;
  void Write(int x, int y, const float src[4]) const;

  State m_state;
};

}  // namespace mcd3d
