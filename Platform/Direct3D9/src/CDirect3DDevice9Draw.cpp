// The drawing half of the software device: vertex buffers, stream and transform state, and DrawPrimitive.
#include "CDirect3DDevice9.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "CDirect3DVertexBuffer9.h"
#include "Rasterizer.h"
#include "SurfaceConverter.h"
#include "SurfaceMemory.h"

namespace {

// The braces zero all sixteen elements, so only the diagonal has to be written.
D3DMATRIX Identity() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// Row-vector product: a vertex multiplied by the result goes through a first and then b. The
// result must start at zero because the loops accumulate into it.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// Fetches a description of the surface's pixels through its private memory interface. Returns
// false for null and for a surface that lacks the interface; image is then untouched.
bool ImageOf(IDirect3DSurface9* surface, mcd3d::SurfaceImage* image) {
  IMcSurfaceMemory* memory = nullptr;
  if (!surface || FAILED(surface->QueryInterface(IID_IMcSurfaceMemory, reinterpret_cast<void**>(&memory))))
    return false;
  memory->GetImage(image);
  // The description holds a raw pointer and no reference. Whoever uses image must keep the surface
  // alive by other means.
  memory->Release();
  return true;
}

// Copies an image into packed A8R8G8B8 pixels (or back).
bool ToArgb(const mcd3d::SurfaceImage& image, std::vector<DWORD>* pixels) {
  // Rows are packed without padding, so the pitch passed below is exactly width * 4.
  pixels->assign(static_cast<size_t>(image.width) * image.height, 0);
  const mcd3d::SurfaceImage argb{reinterpret_cast<BYTE*>(pixels->data()), image.width * 4, image.width, image.height,
                                 D3DFMT_A8R8G8B8};
  // Source and destination rectangles are the same size, so the conversion changes the format and
  // never scales.
  const RECT whole{0, 0, static_cast<LONG>(image.width), static_cast<LONG>(image.height)};
  return SUCCEEDED(mcd3d::ConvertImage(image, whole, argb, whole, mcd3d::ScaleFilter::None, 0));
}

// The way back from ToArgb. The vector must still hold width * height pixels of this same image.
bool FromArgb(std::vector<DWORD>& pixels, const mcd3d::SurfaceImage& image) {
  const mcd3d::SurfaceImage argb{reinterpret_cast<BYTE*>(pixels.data()), image.width * 4, image.width, image.height,
                                 D3DFMT_A8R8G8B8};
  const RECT whole{0, 0, static_cast<LONG>(image.width), static_cast<LONG>(image.height)};
  return SUCCEEDED(mcd3d::ConvertImage(argb, whole, image, whole, mcd3d::ScaleFilter::None, 0));
}

// A vertex in clip space with its attributes, before the divide by w.
struct ClipVertex {
  // x, y, z, w for untransformed vertices. For D3DFVF_XYZRHW it carries screen x, y, z and 1 / w
  // instead, and is then neither clipped nor divided.
  float pos[4];
  float attr[6];  // a, r, g, b, u, v
};

// Gives p at t = 0 and q at t = 1. Interpolating colours and texture coordinates linearly is right
// here because it happens before the divide by w.
ClipVertex Lerp(const ClipVertex& p, const ClipVertex& q, float t) {
  ClipVertex r;
  for (int i = 0; i < 4; ++i) r.pos[i] = p.pos[i] + (q.pos[i] - p.pos[i]) * t;
  for (int i = 0; i < 6; ++i) r.attr[i] = p.attr[i] + (q.attr[i] - p.attr[i]) * t;
  return r;
}

// Clips a polygon to the half-space where dist >= 0 (Sutherland-Hodgman).
template <typename Dist>
std::vector<ClipVertex> ClipAgainst(const std::vector<ClipVertex>& in, Dist dist) {
  std::vector<ClipVertex> out;
  for (size_t i = 0; i < in.size(); ++i) {
    const ClipVertex& p = in[i];
    // The modulo joins the last vertex back to the first, closing the polygon. An empty input
    // never reaches this line.
    const ClipVertex& q = in[(i + 1) % in.size()];
    const float dp = dist(p), dq = dist(q);
    if (dp >= 0) out.push_back(p);
    // An edge that changes sides adds the point where dist is 0. With dp = 3 and dq = -1, t = 3 /
    // 4. The divisor cannot be 0, since one distance is negative and the other is not. A triangle
    // with one corner outside becomes a quad.
    if ((dp >= 0) != (dq >= 0)) out.push_back(Lerp(p, q, dp / (dp - dq)));
  }
  return out;
}

}  // namespace

STDMETHODIMP CDirect3DDevice9::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                                  IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) {
  if (!ppVertexBuffer || pSharedHandle || Pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  *ppVertexBuffer = CDirect3DVertexBuffer9::Create(static_cast<mcd3d::ResourceOwner*>(this), Length, Usage, FVF, Pool);
  return *ppVertexBuffer ? D3D_OK : D3DERR_INVALIDCALL;
}

STDMETHODIMP CDirect3DDevice9::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                               UINT OffsetInBytes, UINT Stride) {
  if (StreamNumber != 0) return D3DERR_INVALIDCALL;
  IDirect3DVertexBuffer9* old;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The new buffer is referenced before the old one is released, so binding the buffer that is
    // already bound cannot drop its count to zero in between.
    if (pStreamData) pStreamData->AddRef();
    old = m_stream;
    m_stream = pStreamData;
    m_streamOffset = OffsetInBytes;
    m_streamStride = Stride;
  }
  // Done after the guard above has ended, so a destructor set off by this release does not run
  // under it. DrawPrimitiveUP still holds its own guard when it calls here.
  if (old) old->Release();
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                                               UINT* pOffsetInBytes, UINT* pStride) {
  if (StreamNumber != 0 || !ppStreamData || !pOffsetInBytes || !pStride) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  *ppStreamData = m_stream;
  if (m_stream) m_stream->AddRef();
  *pOffsetInBytes = m_streamOffset;
  *pStride = m_streamStride;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::SetFVF(DWORD FVF) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_fvf = FVF;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::GetFVF(DWORD* pFVF) {
  if (!pFVF) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  *pFVF = m_fvf;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
  if (!pMatrix) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_transforms[State] = *pMatrix;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
  if (!pMatrix) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // find, unlike operator[], does not insert a zero matrix for a transform that was never set.
  auto it = m_transforms.find(State);
  *pMatrix = it == m_transforms.end() ? Identity() : it->second;
  return D3D_OK;
}

STDMETHODIMP CDirect3DDevice9::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
  if (!pMatrix) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  D3DMATRIX current;
  // Going through GetTransform yields the identity for an unset transform, so the first
  // multiplication simply stores *pMatrix.
  GetTransform(State, &current);
  m_transforms[State] = Multiply(*pMatrix, current);
  return D3D_OK;
}

DWORD CDirect3DDevice9::RenderState(DWORD state, DWORD fallback) {
  auto it = m_renderStates.find(state);
  return it == m_renderStates.end() ? fallback : it->second;
}

DWORD CDirect3DDevice9::SamplerState(DWORD sampler, DWORD type, DWORD fallback) {
  auto it = m_samplerStates.find({sampler, type});
  return it == m_samplerStates.end() ? fallback : it->second;
}

STDMETHODIMP CDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_stream) return D3DERR_INVALIDCALL;
  const BYTE* data = nullptr;
  UINT size = 0;
  // The cast relies on the bound buffer being this library's own class, as those from
  // CreateVertexBuffer are.
  if (!static_cast<CDirect3DVertexBuffer9*>(m_stream)->Contents(&data, &size)) return D3DERR_INVALIDCALL;
  const size_t start = m_streamOffset + static_cast<size_t>(StartVertex) * m_streamStride;
  // Keeps size - start from wrapping around. start == size gets through with no bytes left, and
  // DrawVertices then refuses any non-zero count.
  if (start > size) return D3DERR_INVALIDCALL;
  return DrawVertices(PrimitiveType, PrimitiveCount, data + start, size - start, m_streamStride);
}

STDMETHODIMP CDirect3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                               const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) {
  if (!pVertexStreamZeroData) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The real device forgets the stream source after a DrawPrimitiveUP.
  SetStreamSource(0, nullptr, 0, 0);
  // The caller passes no buffer size, so it is derived from the primitive count: four triangles
  // take 12 vertices as a list, but 6 as a strip or fan.
  UINT vertices = 0;
  switch (PrimitiveType) {
    case D3DPT_TRIANGLELIST: vertices = PrimitiveCount * 3; break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: vertices = PrimitiveCount + 2; break;
    default: return D3DERR_INVALIDCALL;
  }
  return DrawVertices(PrimitiveType, PrimitiveCount, static_cast<const BYTE*>(pVertexStreamZeroData),
                      static_cast<size_t>(vertices) * VertexStreamZeroStride, VertexStreamZeroStride);
}

HRESULT CDirect3DDevice9::DrawVertices(D3DPRIMITIVETYPE type, UINT count, const BYTE* data, size_t size,
                                       UINT stride) {
  // Zero primitives inside a scene succeed before the FVF or the target is looked at. Leaving here
  // also matters for the size check below, where a list of no triangles would make vertices - 1
  // wrap.
  if (!m_inScene || count == 0) return count == 0 && m_inScene ? D3D_OK : D3DERR_INVALIDCALL;
  const DWORD position = m_fvf & D3DFVF_POSITION_MASK;
  if (position != D3DFVF_XYZ && position != D3DFVF_XYZRHW) return D3DERR_INVALIDCALL;
  const UINT texCount = (m_fvf & D3DFVF_TEXCOUNT_MASK) >> 8;
  // Position is three or four floats, diffuse one DWORD, and each texture set counts as two
  // floats. D3DFVF_XYZ with diffuse and one set gives 12 + 4 + 8 = 24 bytes.
  const UINT layout = (position == D3DFVF_XYZ ? 12 : 16) + ((m_fvf & D3DFVF_DIFFUSE) ? 4 : 0) + texCount * 8;
  if (stride < layout) return D3DERR_INVALIDCALL;
  UINT vertices = 0;
  switch (type) {
    case D3DPT_TRIANGLELIST: vertices = count * 3; break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: vertices = count + 2; break;
    default: return D3DERR_INVALIDCALL;  // points and lines are not drawn by this device
  }
  // The last vertex needs only its layout, not a full stride: three vertices with stride 32 and
  // layout 24 need 2 * 32 + 24 = 88 bytes, not 96.
  if (static_cast<size_t>(vertices - 1) * stride + layout > size) return D3DERR_INVALIDCALL;

  // The render target as A8R8G8B8 pixels.
  mcd3d::SurfaceImage targetImage;
  if (!ImageOf(m_renderTarget, &targetImage)) return D3DERR_INVALIDCALL;
  std::vector<DWORD> converted;
  // A target already in this format is drawn in place. Any other is converted as a whole here and
  // written back after the last triangle, which costs two full conversions per draw.
  const bool direct = targetImage.format == D3DFMT_A8R8G8B8;
  if (!direct && !ToArgb(targetImage, &converted)) return D3DERR_INVALIDCALL;

  // The texture of stage 0 as A8R8G8B8 pixels.
  std::vector<DWORD> texels;
  mcd3d::TextureImage texture;
  bool textured = false;
  if (m_textures[0] && texCount > 0) {
    IDirect3DTexture9* t = nullptr;
    // Only two-dimensional textures answer this interface; with another kind bound to stage 0 the
    // draw fails.
    if (FAILED(m_textures[0]->QueryInterface(IID_IDirect3DTexture9, reinterpret_cast<void**>(&t))))
      return D3DERR_INVALIDCALL;
    IDirect3DSurface9* level = nullptr;
    // The result is not checked because level starts as null and ImageOf turns null into a
    // failure.
    t->GetSurfaceLevel(0, &level);
    t->Release();
    mcd3d::SurfaceImage image;
    const bool ok = ImageOf(level, &image) && ToArgb(image, &texels);
    // The texels were copied by ToArgb, so the level is no longer needed while drawing.
    if (level) level->Release();
    if (!ok) return D3DERR_INVALIDCALL;
    // Points into texels, which must not be resized until the last triangle is drawn.
    texture = mcd3d::TextureImage{texels.data(), image.width, image.height};
    textured = true;
  }

  mcd3d::Rasterizer::State state;
  state.target = direct ? reinterpret_cast<DWORD*>(targetImage.bits) : converted.data();
  state.width = targetImage.width;
  state.height = targetImage.height;
  state.clip = RECT{static_cast<LONG>(m_viewport.X), static_cast<LONG>(m_viewport.Y),
                    static_cast<LONG>(m_viewport.X + m_viewport.Width), static_cast<LONG>(m_viewport.Y + m_viewport.Height)};
  state.texture = textured ? &texture : nullptr;
  state.magFilter = SamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  state.minFilter = SamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  state.addressU = SamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  state.addressV = SamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  state.cullMode = RenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  state.alphaBlend = RenderState(D3DRS_ALPHABLENDENABLE, FALSE) != FALSE;
  // ONE and ZERO together mean that the source replaces the destination.
  state.srcBlend = RenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  state.destBlend = RenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  const mcd3d::Rasterizer rasterizer(state);

  D3DMATRIX world, view, projection;
  GetTransform(D3DTS_WORLD, &world);
  GetTransform(D3DTS_VIEW, &view);
  GetTransform(D3DTS_PROJECTION, &projection);
  // Row vectors meet the world matrix first, then view, then projection; changing the order
  // changes the picture.
  const D3DMATRIX wvp = Multiply(Multiply(world, view), projection);
  const float halfW = m_viewport.Width * 0.5f, halfH = m_viewport.Height * 0.5f;
  const float depth = m_viewport.MaxZ - m_viewport.MinZ;

  // Decodes vertex i. It copies with memcpy because neither the data nor the stride has to be
  // aligned for floats.
  auto read = [&](UINT i) {
    const BYTE* p = data + static_cast<size_t>(i) * stride;
    float pos[4] = {0, 0, 0, 1};
    std::memcpy(pos, p, position == D3DFVF_XYZ ? 12 : 16);
    p += position == D3DFVF_XYZ ? 12 : 16;
    // Vertices without a diffuse colour count as opaque white.
    DWORD diffuse = 0xFFFFFFFF;
    if (m_fvf & D3DFVF_DIFFUSE) {
      std::memcpy(&diffuse, p, 4);
      p += 4;
    }
    float uv[2] = {0, 0};
    if (texCount > 0) std::memcpy(uv, p, 8);
    ClipVertex v;
    if (position == D3DFVF_XYZ) {
      for (int j = 0; j < 4; ++j)
        v.pos[j] = pos[0] * wvp.m[0][j] + pos[1] * wvp.m[1][j] + pos[2] * wvp.m[2][j] + wvp.m[3][j];
    } else {
      std::memcpy(v.pos, pos, sizeof(pos));  // already on the screen: x, y, z, 1 / w
    }
    // A D3DCOLOR is 0xAARRGGBB, so 0x80FF0000 gives a = 128 / 255, about 0.5, r = 1, and g = b =
    // 0.
    v.attr[0] = ((diffuse >> 24) & 0xFF) / 255.0f;
    v.attr[1] = ((diffuse >> 16) & 0xFF) / 255.0f;
    v.attr[2] = ((diffuse >> 8) & 0xFF) / 255.0f;
    v.attr[3] = (diffuse & 0xFF) / 255.0f;
    v.attr[4] = uv[0];
    v.attr[5] = uv[1];
    return v;
  };
  auto toScreen = [&](const ClipVertex& c) {
    mcd3d::ScreenVertex s;
    if (position == D3DFVF_XYZRHW) {
      s.x = c.pos[0];
      s.y = c.pos[1];
      s.z = c.pos[2];
      s.rhw = c.pos[3];
    } else {
      // Clipping has already removed vertices whose w is zero or negative, so the division is
      // defined.
      const float rhw = 1.0f / c.pos[3];
      s.x = m_viewport.X + (1.0f + c.pos[0] * rhw) * halfW;
      // Clip space has y pointing up and the screen has it pointing down, hence the minus. In a
      // 640 x 480 viewport at the origin, x = y = 0.5 with w = 1 lands on pixel position (480,
      // 120).
      s.y = m_viewport.Y + (1.0f - c.pos[1] * rhw) * halfH;
      s.z = m_viewport.MinZ + c.pos[2] * rhw * depth;
      s.rhw = rhw;
    }
    s.a = c.attr[0];
    s.r = c.attr[1];
    s.g = c.attr[2];
    s.b = c.attr[3];
    s.u = c.attr[4];
    s.v = c.attr[5];
    return s;
  };
  auto triangle = [&](UINT i0, UINT i1, UINT i2) {
    std::vector<ClipVertex> poly{read(i0), read(i1), read(i2)};
    if (position == D3DFVF_XYZ) {
      // Near plane (z >= 0) and a guard against w reaching 0; the far plane is tested per pixel.
      poly = ClipAgainst(poly, [](const ClipVertex& v) { return v.pos[2]; });
      poly = ClipAgainst(poly, [](const ClipVertex& v) { return v.pos[3] - 1e-6f; });
    }
    // Fewer than three corners means that clipping removed the whole triangle.
    if (poly.size() < 3) return;
    const mcd3d::ScreenVertex first = toScreen(poly[0]);
    // Clipping a triangle leaves a convex polygon, so a fan around its first corner covers it and
    // keeps the winding. A quad gives two triangles.
    for (size_t k = 1; k + 1 < poly.size(); ++k) rasterizer.DrawTriangle(first, toScreen(poly[k]), toScreen(poly[k + 1]));
  };
  for (UINT i = 0; i < count; ++i) {
    switch (type) {
      case D3DPT_TRIANGLELIST: triangle(3 * i, 3 * i + 1, 3 * i + 2); break;
      case D3DPT_TRIANGLESTRIP:
        // Triangle 1 of a strip is drawn as vertices 2, 1, 3. Without the swap every second
        // triangle would face the other way and be culled.
        if (i % 2 == 0)
          triangle(i, i + 1, i + 2);
        else
          triangle(i + 1, i, i + 2);  // odd triangles of a strip keep the winding of the first
        break;
      // Only fans get here, as other types were refused above. Triangle 1 of a fan uses vertices
      // 0, 2, 3.
      default: triangle(0, i + 1, i + 2); break;
    }
  }
  if (!direct && !FromArgb(converted, targetImage)) return D3DERR_INVALIDCALL;
  return D3D_OK;
}
