// Software drawing: textured quads into a render target, checked against pixels computed by hand.
#include <cmath>
#include <cstring>

#include <Direct3D9/d3dx9.h>

#include "D3DTestSupport.h"

namespace {

// The fields follow the fixed order that Direct3D expects for a vertex format: position, diffuse
// colour, texture coordinates. A vertex is 28 bytes, and the format constant below must change
// together with this structure.
struct ScreenVertex {
  float x, y, z, rhw;
  DWORD colour;
  float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The same vertex without rhw, 24 bytes long. Lacking rhw, its position goes through the world,
// view and projection transforms.
struct WorldVertex {
  float x, y, z;
  DWORD colour;
  float u, v;
};
constexpr DWORD kWorldFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Fixture that holds one device, one target and one texture. A test calls MakeTarget first,
// MakeTexture if it samples, sets its states, and then draws and reads the target back. Each of
// the two pointers has room for one object, so a test makes at most one of each.
class DrawTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can use the device
  // without checking it.
  void SetUp() override { ASSERT_NE(dev.device, nullptr); }
  // Runs before the members are destroyed, so both resources are released while the fixture still
  // holds its device.
  void TearDown() override {
    if (target) target->Release();
    if (texture) texture->Release();
  }

  // The target is lockable so that ReadArgb can look at it. Setting it also resets the viewport to
  // its full size, and that is what Clear then covers.
  void MakeTarget(UINT w, UINT h, D3DFORMAT format = D3DFMT_A8R8G8B8) {
    ASSERT_EQ(dev.device->CreateRenderTarget(w, h, format, D3DMULTISAMPLE_NONE, 0, TRUE, &target, nullptr), D3D_OK);
    ASSERT_EQ(dev.device->SetRenderTarget(0, target), D3D_OK);
    ASSERT_EQ(dev.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  }

  void MakeTexture(UINT w, UINT h, const std::vector<DWORD>& pixels) {
    ASSERT_EQ(dev.device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    WriteArgb(level, pixels);
    // Gives back the level alone; the texture lives on through the member.
    level->Release();
    ASSERT_EQ(dev.device->SetTexture(0, texture), D3D_OK);
  }

  // Draws vertices through a vertex buffer, as the presenters do.
  template <typename V>
  HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitives, const std::vector<V>& vertices, DWORD fvf) {
    IDirect3DVertexBuffer9* vb = nullptr;
    const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(V));
    EXPECT_EQ(dev.device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    if (!vb) return E_FAIL;
    void* p = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, vertices.data(), bytes);
    // Must come before the draw, which is refused while the buffer is locked.
    vb->Unlock();
    dev.device->SetStreamSource(0, vb, 0, sizeof(V));
    dev.device->SetFVF(fvf);
    dev.device->BeginScene();
    const HRESULT hr = dev.device->DrawPrimitive(type, 0, primitives);
    dev.device->EndScene();
    // Unbinds the buffer so that the device does not keep it as its stream after the Release
    // below.
    dev.device->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
    return hr;
  }

  // Corners run top-left, top-right, bottom-left, bottom-right, the order in which a strip of two
  // triangles fills a rectangle. With rhw at 1 the texture coordinates are interpolated evenly.
  static std::vector<ScreenVertex> Quad(float x0, float y0, float x1, float y1, DWORD colour = 0xFFFFFFFF) {
    return {{x0, y0, 0.5f, 1, colour, 0, 0}, {x1, y0, 0.5f, 1, colour, 1, 0},
            {x0, y1, 0.5f, 1, colour, 0, 1}, {x1, y1, 0.5f, 1, colour, 1, 1}};
  }

  TestDevice dev;
  IDirect3DSurface9* target = nullptr;
  IDirect3DTexture9* texture = nullptr;
};

std::vector<DWORD> Pattern(UINT n) {
  std::vector<DWORD> px(n);
  // The mask keeps the product out of the alpha byte: for i = 15 it is 0x010100FD and leaves
  // 0x0100FD.
  for (UINT i = 0; i < n; ++i) px[i] = 0xFF000000u | (i * 0x00112233u & 0xFFFFFF);
  return px;
}

TEST_F(DrawTest, QuadOnPixelCentresCopiesTheTextureWithPointFiltering) {
  MakeTarget(4, 4);
  const std::vector<DWORD> px = Pattern(16);
  MakeTexture(4, 4, px);
  dev.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // D3D9 pixel centres lie on integer coordinates: the quad's edges sit half a pixel outside them.
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, Quad(-0.5f, -0.5f, 3.5f, 3.5f), kScreenFvf), D3D_OK);
  // Pixel x gets u = (x + 0.5) / 4, exactly the centre of texel x, so the result must match bit
  // for bit. The white diffuse colour leaves the texel unchanged when the two are multiplied.
  EXPECT_EQ(ReadArgb(target), px);
}

TEST_F(DrawTest, TopLeftRuleCoversTheLeftAndTopEdgesOnly) {
  MakeTarget(4, 4);
  dev.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The edges run through pixel centres here. Centres 0 and 1 are inside or on the left and top
  // edges and get drawn; centre 2 lies on the right or bottom edge and does not. Two quads side by
  // side thus share no pixel.
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, Quad(0, 0, 2, 2, 0xFFFFFFFF), D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1),
            D3D_OK);
  const std::vector<DWORD> out = ReadArgb(target);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x)
      EXPECT_EQ(out[y * 4 + x], (x < 2 && y < 2) ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
}

TEST_F(DrawTest, LinearFilteringWithClampInterpolatesBetweenTexelCentres) {
  MakeTarget(4, 1);
  MakeTexture(2, 1, {0xFF000000, 0xFFFFFFFF});
  dev.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  dev.device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  // Wrapping is the default and would spoil the ends: at x = 0 the sample lies a quarter texel
  // left of the first centre and would take a quarter of the white texel from the other side.
  dev.device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  dev.device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, Quad(-0.5f, -0.5f, 3.5f, 0.5f), kScreenFvf), D3D_OK);
  const std::vector<DWORD> out = ReadArgb(target);
  // At x = 1, u = 0.375 is a quarter of the way between the centres, and 255 / 4 = 63.75 rounds to
  // 64.
  const BYTE expected[4] = {0, 64, 191, 255};  // u = (x + 0.5) / 4 over texel centres at 0.25 and 0.75
  for (int x = 0; x < 4; ++x) EXPECT_EQ(out[x] & 0xFF, expected[x]) << x;
}

TEST_F(DrawTest, TextureCoordinatesArePerspectiveCorrect) {
  MakeTarget(64, 1);
  std::vector<DWORD> ramp(256);
  // Texel i stores its own index in blue, so the colour drawn tells directly which texel was
  // sampled.
  for (UINT i = 0; i < 256; ++i) ramp[i] = 0xFF000000u | i;
  MakeTexture(256, 1, ramp);
  dev.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  const float r0 = 1.0f, r1 = 0.25f;  // the right end is four times further away
  const std::vector<ScreenVertex> strip{{-0.5f, -0.5f, 0.5f, r0, 0xFFFFFFFF, 0, 0},
                                        {63.5f, -0.5f, 0.5f, r1, 0xFFFFFFFF, 1, 0},
                                        {-0.5f, 0.5f, 0.5f, r0, 0xFFFFFFFF, 0, 1},
                                        {63.5f, 0.5f, 0.5f, r1, 0xFFFFFFFF, 1, 1}};
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, strip, kScreenFvf), D3D_OK);
  const std::vector<DWORD> out = ReadArgb(target);
  for (int x = 0; x < 64; x += 7) {
    const float t = (x + 0.5f) / 64.0f;
    // u / w and 1 / w vary evenly across the screen, and u is their quotient. The left end has u =
    // 0, so its term is missing above the line. Halfway along, this gives 0.125 / 0.625 = 0.2,
    // where plain interpolation would give 0.5.
    const float u = t * r1 / ((1 - t) * r0 + t * r1);
    EXPECT_NEAR(static_cast<int>(out[x] & 0xFF), static_cast<int>(std::floor(u * 256)), 1) << x;
  }
}

TEST_F(DrawTest, CullModeAndAlphaBlending) {
  MakeTarget(4, 4);
  ASSERT_EQ(dev.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
  // Counter-clockwise on the screen: culled by the default mode.
  const std::vector<ScreenVertex> ccw{{-0.5f, -0.5f, 0.5f, 1, 0x80FF0000, 0, 0},
                                      {-0.5f, 3.5f, 0.5f, 1, 0x80FF0000, 0, 0},
                                      {3.5f, -0.5f, 0.5f, 1, 0x80FF0000, 0, 0}};
  ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 1, ccw, D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
  // Still the blue of the clear, so the draw succeeded without touching a pixel.
  EXPECT_EQ(PixelAt(target, 0, 0), 0xFF0000FFu);
  dev.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 1, ccw, D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
  const DWORD p = PixelAt(target, 0, 0);
  // An alpha of 0x80 is 128 / 255: red arrives as 128, and blue keeps the remaining 127 of its
  // 255.
  EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 128, 1);
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 127, 1);
  // The long edge runs along x + y = 3, and this pixel has a sum of 6.
  EXPECT_EQ(PixelAt(target, 3, 3), 0xFF0000FFu);  // outside the triangle
}

TEST_F(DrawTest, UntransformedQuadGoesThroughTheTransformsAndTheViewport) {
  MakeTarget(8, 8, D3DFMT_X8R8G8B8);
  dev.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev.device->SetRenderState(D3DRS_LIGHTING, FALSE);
  // World scales by a half: the quad covers the middle 4 x 4 pixels.
  D3DMATRIX world{};
  // The view and projection transforms stay at their identity defaults. A corner at -1 becomes
  // -0.5, and the viewport puts it at (-0.5 + 1) * 4 = 2.
  world.m[0][0] = world.m[1][1] = 0.5f;
  world.m[2][2] = world.m[3][3] = 1.0f;
  ASSERT_EQ(dev.device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
  const std::vector<WorldVertex> quad{{-1, -1, 0.5f, 0xFF00FF00, 0, 0}, {1, -1, 0.5f, 0xFF00FF00, 1, 0},
                                      {-1, 1, 0.5f, 0xFF00FF00, 0, 1}, {1, 1, 0.5f, 0xFF00FF00, 1, 1}};
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, quad, D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
  const std::vector<DWORD> out = ReadArgb(target);
  // Screen edges at 2 and 6: pixel centres 2..5 inside.
  for (UINT y = 0; y < 8; ++y)
    for (UINT x = 0; x < 8; ++x)
      EXPECT_EQ(out[y * 8 + x] & 0xFFFFFF, (x >= 2 && x < 6 && y >= 2 && y < 6) ? 0x00FF00u : 0u) << x << "," << y;
}

TEST_F(DrawTest, TrianglesBehindTheEyeAreClippedAtTheNearPlane) {
  MakeTarget(8, 8);
  dev.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // w = z: a perspective projection with near plane 0. The quad runs from behind the eye to z = 1.
  D3DMATRIX proj{};
  proj.m[0][0] = proj.m[1][1] = 1.0f;
  proj.m[2][2] = 0.5f;
  // Vectors are rows multiplied from the left, so this element copies z into w and makes the later
  // division one by distance.
  proj.m[2][3] = 1.0f;
  ASSERT_EQ(dev.device->SetTransform(D3DTS_PROJECTION, &proj), D3D_OK);
  const std::vector<WorldVertex> quad{{-1, -0.5f, -1, 0xFFFFFFFF, 0, 0}, {1, -0.5f, -1, 0xFFFFFFFF, 1, 0},
                                      {-1, -0.5f, 1, 0xFFFFFFFF, 0, 1}, {1, -0.5f, 1, 0xFFFFFFFF, 1, 1}};
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, quad, D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
  // The floor half a unit below the eye covers the rows below 6; nothing behind the eye folds over the top half.
  const std::vector<DWORD> out = ReadArgb(target);
  // At z = 1 the floor's y of -0.5 lands on screen row (1 + 0.5) * 4 = 6 and moves down as z
  // shrinks. Row 7 is thus covered over its full width, and row 0 would be hit only if points with
  // negative w were divided without clipping.
  for (UINT x = 0; x < 8; ++x) {
    EXPECT_EQ(out[0 * 8 + x], 0xFF000000u) << x;
    EXPECT_EQ(out[7 * 8 + x], 0xFFFFFFFFu) << x;
  }
}

TEST_F(DrawTest, DrawingErrors) {
  MakeTarget(4, 4);
  IDirect3DVertexBuffer9* vb = nullptr;
  // Room for exactly four vertices: a strip of two triangles needs four, and one of three needs
  // five. The contents do not matter, since the test looks at return codes.
  ASSERT_EQ(dev.device->CreateVertexBuffer(4 * sizeof(ScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  D3DVERTEXBUFFER_DESC desc;
  ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Size, 4 * sizeof(ScreenVertex));
  EXPECT_EQ(desc.FVF, kScreenFvf);
  void* p = nullptr;
  EXPECT_EQ(vb->Lock(8, 4 * sizeof(ScreenVertex), &p, 0), D3DERR_INVALIDCALL);  // past the end
  dev.device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
  dev.device->SetFVF(kScreenFvf);
  EXPECT_EQ(dev.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);  // outside a scene
  dev.device->BeginScene();
  EXPECT_EQ(dev.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 3), D3DERR_INVALIDCALL);  // more than the buffer
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
  EXPECT_EQ(dev.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);  // still locked
  vb->Unlock();
  // The same call as the refused ones, now inside a scene and with the buffer unlocked. Its
  // success shows that those states caused the refusals.
  EXPECT_EQ(dev.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  dev.device->SetFVF(D3DFVF_DIFFUSE);
  EXPECT_EQ(dev.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);  // no position
  dev.device->EndScene();
  dev.device->SetStreamSource(0, nullptr, 0, 0);
  vb->Release();
}


TEST_F(DrawTest, D3DXCameraMatricesMapTheFrustumToTheDepthRange) {
  D3DXMATRIX view, proj;
  const D3DXVECTOR3 eye{0, 1, -10}, at{0, 0, 0}, up{0, 1, 0};
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&proj, 3.14159265f / 2, 1.0f, 1.0f, 21.0f);
  // Multiplies a row vector by view and then by projection, leaving out the division by w. It
  // captures the matrices by reference, so it follows when view is rebuilt below.
  auto project = [&](float x, float y, float z, float out[4]) {
    float v[4] = {x, y, z, 1}, t[4] = {};
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) t[j] += v[k] * view.m[k][j];
    for (int j = 0; j < 4; ++j) {
      out[j] = 0;
      for (int k = 0; k < 4; ++k) out[j] += t[k] * proj.m[k][j];
    }
  };
  float c[4];
  project(0, 0, 0, c);  // the target lies on the axis, at its distance from the eye
  EXPECT_NEAR(c[0] / c[3], 0, 1e-5);
  EXPECT_NEAR(c[1] / c[3], 0, 1e-5);
  // With this projection w is the depth in view space, here the distance from (0, 1, -10) to the
  // origin: the root of 1 + 100.
  EXPECT_NEAR(c[3], std::sqrt(101.0f), 1e-4);
  const D3DXVECTOR3 eye0{0, 0, 0}, at0{0, 0, 1};
  // An eye at the origin looking along z makes the view an identity, so the checks after this one
  // test the projection alone.
  D3DXMatrixLookAtLH(&view, &eye0, &at0, &up);
  project(0, 0, 1, c);
  EXPECT_NEAR(c[2] / c[3], 0, 1e-6);  // near plane
  project(0, 0, 21, c);
  EXPECT_NEAR(c[2] / c[3], 1, 1e-6);  // far plane
  project(1, 0, 1, c);
  EXPECT_NEAR(c[0] / c[3], 1, 1e-5);  // 90 degrees: x = z at the right edge
}

TEST_F(DrawTest, RenderToSurfaceDrawsIntoItsSurfaceAndRestoresTheTarget) {
  MakeTarget(4, 4);
  IDirect3DSurface9* other = nullptr;
  ASSERT_EQ(dev.device->CreateRenderTarget(2, 2, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &other, nullptr), D3D_OK);
  ID3DXRenderToSurface* rts = nullptr;
  EXPECT_EQ(D3DXCreateRenderToSurface(dev.device, 2, 2, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D16, &rts), D3DERR_NOTAVAILABLE);
  ASSERT_EQ(D3DXCreateRenderToSurface(dev.device, 2, 2, D3DFMT_A8R8G8B8, FALSE, D3DFMT_UNKNOWN, &rts), D3D_OK);
  // The target is 4 x 4 while the object was made for 2 x 2.
  EXPECT_EQ(rts->BeginScene(target, nullptr), D3DERR_INVALIDCALL);  // not the object's size
  ASSERT_EQ(rts->BeginScene(other, nullptr), D3D_OK);
  dev.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev.device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  const std::vector<ScreenVertex> quad = Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFF123456);
  // Drawn straight from memory instead of through Draw, because that helper opens and closes a
  // scene of its own and one is already open here.
  EXPECT_EQ(dev.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(ScreenVertex)), D3D_OK);
  ASSERT_EQ(rts->EndScene(D3DX_FILTER_NONE), D3D_OK);
  EXPECT_EQ(ReadArgb(other), std::vector<DWORD>(4, 0xFF123456));
  IDirect3DSurface9* current = nullptr;
  ASSERT_EQ(dev.device->GetRenderTarget(0, &current), D3D_OK);
  // EndScene has to put back the target that was set before BeginScene.
  EXPECT_EQ(current, target);
  D3DVIEWPORT9 vp;
  dev.device->GetViewport(&vp);
  // Binding the 2 x 2 surface shrank the viewport, so restoring the target must bring the width of
  // 4 back as well.
  EXPECT_EQ(vp.Width, 4u);
  current->Release();
  rts->Release();
  other->Release();
}

}  // namespace
