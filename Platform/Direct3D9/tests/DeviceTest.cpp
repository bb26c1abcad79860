/*
 * Pins down the rules of the device, its surfaces and its textures: which calls are refused, what
 * the reference counts come to, how memory is laid out and which pools a copy may join. The first
 * two tests start from Direct3DCreate9 themselves because creation is what they examine; the
 * others take a ready device from TestDevice. Getters such as GetDirect3D, GetBackBuffer and
 * GetContainer add a reference, which a test has to give back before a final Release can report
 * zero.
 */
#include <gtest/gtest.h>

#include <Direct3D9/McDeviceLoss.h>
#include <Direct3D9/d3dx9.h>

#include "D3DTestSupport.h"

namespace {

TEST(Direct3DCreate9, RefusesOtherSdkVersions) {
  EXPECT_EQ(Direct3DCreate9(31), nullptr);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(d3d->GetAdapterCount(), 1u);
  D3DCAPS9 caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3D_OK);
  // The software device refuses shader calls, so it claims no shader version.
  EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(0, 0));
  EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(0, 0));
  // There is one adapter, so index 1 is the first one out of range.
  EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
  // Release returns the references that remain. Zero shows that the calls above left none behind.
  EXPECT_EQ(d3d->Release(), 0u);
}

TEST(CreateDevice, ChecksParametersAndFillsDefaults) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  // Size and format stay zero on purpose: CreateDevice has to choose them and write its choice
  // back into this structure.
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  IDirect3DDevice9* device = nullptr;
  // No vertex processing mode, two modes at once.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &device), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                              D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
            D3DERR_INVALIDCALL);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x26, &pp, &device), D3D_OK);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_GT(pp.BackBufferWidth, 0u);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  IDirect3D9* owner = nullptr;
  // Hands out the creating object with an added reference. Without the Release below, the last
  // line of the test would not see zero.
  ASSERT_EQ(device->GetDirect3D(&owner), D3D_OK);
  EXPECT_EQ(owner, d3d);
  owner->Release();

  // The structure now holds the values filled in by CreateDevice, so the reset changes just the
  // size and the format and keeps the rest.
  pp.BackBufferWidth = 64;
  pp.BackBufferHeight = 32;
  pp.BackBufferFormat = D3DFMT_A8R8G8B8;
  ASSERT_EQ(device->Reset(&pp), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DSURFACE_DESC desc;
  back->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 64u);
  EXPECT_EQ(desc.Height, 32u);
  // Released ahead of the device, so that no surface reference stands in the way of the device's
  // count reaching zero.
  back->Release();
  EXPECT_EQ(device->Release(), 0u);
  EXPECT_EQ(d3d->Release(), 0u);
}

// A device marked lost asks to be reset, and a reset recovers it.
TEST(DeviceLoss, MarkedDeviceNeedsAReset) {
  TestDevice t;
  IMcDeviceLoss* loss = nullptr;
  // The interface for marking the loss is reached through the device itself and carries its own
  // reference, released at the end while the device still exists.
  ASSERT_EQ(t.device->QueryInterface(IID_IMcDeviceLoss, reinterpret_cast<void**>(&loss)), S_OK);
  ASSERT_EQ(loss->MarkLost(), S_OK);
  // The expected state is "not reset" rather than "lost", which tells the application that it may
  // call Reset straight away.
  EXPECT_EQ(t.device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // The same values that TestDevice used, so the reset recovers the device without changing its
  // mode.
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.BackBufferFormat = D3DFMT_A8R8G8B8;
  pp.BackBufferWidth = pp.BackBufferHeight = 16;
  ASSERT_EQ(t.device->Reset(&pp), D3D_OK);
  EXPECT_EQ(t.device->TestCooperativeLevel(), D3D_OK);
  loss->Release();
}

// Resources outlive the application's device reference and still reach their device.
TEST(DeviceLifetime, ResourcesKeepTheDeviceAlive) {
  TestDevice t;
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(t.device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr), D3D_OK);
  // A device needs a target at index 0, so clearing that slot is refused.
  ASSERT_EQ(t.device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
  t.device->Release();
  // Keeps the destructor of TestDevice from releasing the same reference again.
  t.device = nullptr;
  IDirect3DDevice9* device = nullptr;
  // The surface's own reference is now what keeps the device alive. GetDevice adds another one,
  // which goes back before the surface is released.
  ASSERT_EQ(s->GetDevice(&device), D3D_OK);
  D3DCAPS9 caps;
  EXPECT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
  device->Release();
  // This drops the last reference to the surface, and with it the surface's hold on the device.
  EXPECT_EQ(s->Release(), 0u);
}

// The pitch is the expected length of one row in bytes; for the planar formats it is the length of
// a luma row.
struct PackedCase {
  D3DFORMAT format;
  UINT width, height;
  INT pitch;
};

TEST(Surface, MemoryIsPacked) {
  TestDevice t;
  // Widths are chosen so that padding would show: R8G8B8 at 5 pixels must give 15 bytes, not 16.
  // The YUY2 and UYVY rows have an odd height of 3, which is allowed because those formats share
  // chroma across columns only.
  const PackedCase cases[] = {
      {D3DFMT_A8R8G8B8, 7, 3, 28}, {D3DFMT_X8R8G8B8, 5, 2, 20}, {D3DFMT_R8G8B8, 5, 2, 15},
      {D3DFMT_R5G6B5, 3, 3, 6},    {D3DFMT_X1R5G5B5, 3, 3, 6},  {D3DFMT_YUY2, 6, 3, 12},
      {D3DFMT_UYVY, 6, 3, 12},     {D3DFMT_YV12, 6, 4, 6},      {D3DFMT_NV12, 6, 4, 6},
  };
  for (const PackedCase& c : cases) {
    SCOPED_TRACE(c.format);
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(t.device->CreateOffscreenPlainSurface(c.width, c.height, c.format, D3DPOOL_SYSTEMMEM, &s, nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(s->LockRect(&lr, nullptr, D3DLOCK_NOSYSLOCK), D3D_OK);
    EXPECT_EQ(lr.Pitch, c.pitch);
    // A second lock without unlocking fails.
    D3DLOCKED_RECT again;
    EXPECT_EQ(s->LockRect(&again, nullptr, 0), D3DERR_INVALIDCALL);
    // The refused second lock must leave the first one in force, so one unlock succeeds and the
    // next finds nothing to undo.
    EXPECT_EQ(s->UnlockRect(), D3D_OK);
    EXPECT_EQ(s->UnlockRect(), D3DERR_INVALIDCALL);
    s->Release();
  }
  // Sub-sampled formats refuse odd sizes.
  IDirect3DSurface9* s = nullptr;
  // In each of the two calls a single side is odd: the width for YUY2, and the height for NV12,
  // which shares chroma between rows too.
  EXPECT_EQ(t.device->CreateOffscreenPlainSurface(5, 4, D3DFMT_YUY2, D3DPOOL_SYSTEMMEM, &s, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(t.device->CreateOffscreenPlainSurface(6, 3, D3DFMT_NV12, D3DPOOL_SYSTEMMEM, &s, nullptr), D3DERR_INVALIDCALL);
}

TEST(Surface, LockRectPointsAtTheRectangle) {
  TestDevice t;
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(t.device->CreateOffscreenPlainSurface(10, 10, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr), D3D_OK);
  D3DLOCKED_RECT whole, part;
  // This lock serves to learn the base address. The pointer is not read after the unlock, just
  // compared, which relies on the memory staying in place between locks.
  s->LockRect(&whole, nullptr, 0);
  s->UnlockRect();
  const RECT r{2, 3, 5, 6};
  ASSERT_EQ(s->LockRect(&part, &r, 0), D3D_OK);
  // Three rows of 10 * 4 = 40 bytes plus two pixels of 4 bytes make 128.
  EXPECT_EQ(static_cast<BYTE*>(part.pBits) - static_cast<BYTE*>(whole.pBits), 3 * 40 + 2 * 4);
  s->UnlockRect();
  // The right edge of 11 passes the width of 10, while top and bottom are in range.
  const RECT outside{8, 8, 11, 9};
  EXPECT_EQ(s->LockRect(&part, &outside, 0), D3DERR_INVALIDCALL);
  s->Release();
}

TEST(Texture, LevelsShareTheTexturesLife) {
  TestDevice t;
  IDirect3DTexture9* tex = nullptr;
  // A level count of 0 asks for the full chain. Each side is halved and stops at 1, so level 2 of
  // 16 x 4 is 4 x 1.
  ASSERT_EQ(t.device->CreateTexture(16, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &tex, nullptr), D3D_OK);
  EXPECT_EQ(tex->GetLevelCount(), 5u);  // 16x4, 8x2, 4x1, 2x1, 1x1
  D3DSURFACE_DESC desc;
  ASSERT_EQ(tex->GetLevelDesc(2, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 4u);
  EXPECT_EQ(desc.Height, 1u);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
  tex->Release();  // the level keeps the texture alive
  IDirect3DTexture9* container = nullptr;
  ASSERT_EQ(level->GetContainer(IID_IDirect3DTexture9, reinterpret_cast<void**>(&container)), D3D_OK);
  // The test has given up its own reference, so tex serves here as an address to compare. The call
  // before it gave a fresh reference through container.
  EXPECT_EQ(container, tex);
  container->Release();
  // The count reaching zero means that the level was the last holder and the texture goes with it.
  EXPECT_EQ(level->Release(), 0u);
}

TEST(D3DXCreateTexture, AdjustsTheRequest) {
  TestDevice t;
  IDirect3DTexture9* tex = nullptr;
  // Unlike CreateTexture, this function repairs a request instead of refusing it: a default size
  // becomes 256 and an unknown format becomes A8R8G8B8.
  ASSERT_EQ(D3DXCreateTexture(t.device, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_SYSTEMMEM, &tex),
            D3D_OK);
  D3DSURFACE_DESC desc;
  tex->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 256u);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  tex->Release();
  // A width of 63 would be refused by a sub-sampled format, so it is raised to 64. The full chain
  // asked for by the 0 is cut to one level for YUY2.
  ASSERT_EQ(D3DXCreateTexture(t.device, 63, 31, 0, 0, D3DFMT_YUY2, D3DPOOL_SYSTEMMEM, &tex), D3D_OK);
  tex->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 64u);
  EXPECT_EQ(tex->GetLevelCount(), 1u);
  tex->Release();
}

// The device's copies follow the pool rules of the real device.
TEST(DeviceCopies, PoolRules) {
  TestDevice t;
  IDirect3DSurface9 *sys = nullptr, *def = nullptr, *rt = nullptr;
  ASSERT_EQ(t.device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  ASSERT_EQ(t.device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &def, nullptr), D3D_OK);
  ASSERT_EQ(t.device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
  // The pattern travels sys to def to rt to back through the three successful copies below.
  // Comparing sys with back at the end therefore checks all of them at once, and their order
  // matters.
  FillPattern(sys);

  EXPECT_EQ(t.device->UpdateSurface(sys, nullptr, def, nullptr), D3D_OK);
  // UpdateSurface runs from system memory to the default pool and not the other way.
  EXPECT_EQ(t.device->UpdateSurface(def, nullptr, sys, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(t.device->StretchRect(def, nullptr, rt, nullptr, D3DTEXF_NONE), D3D_OK);
  // StretchRect works between default-pool surfaces, so a source in system memory is refused.
  EXPECT_EQ(t.device->StretchRect(sys, nullptr, rt, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  D3DLOCKED_RECT lr;
  EXPECT_EQ(rt->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);  // not lockable

  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(t.device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &back, nullptr), D3D_OK);
  EXPECT_EQ(t.device->GetRenderTargetData(def, back), D3DERR_INVALIDCALL);  // not a render target
  // This is the way to read a target that was created without the lockable flag.
  ASSERT_EQ(t.device->GetRenderTargetData(rt, back), D3D_OK);
  EXPECT_TRUE(SamePixels(sys, back));

  EXPECT_EQ(t.device->ColorFill(sys, nullptr, 0xff00ff00), D3DERR_INVALIDCALL);
  // Right and bottom are exclusive: (3, 3) is the last pixel filled, and (4, 4) must still show
  // the pattern.
  const RECT r{2, 2, 4, 4};
  ASSERT_EQ(t.device->ColorFill(rt, &r, 0xff123456), D3D_OK);
  ASSERT_EQ(t.device->GetRenderTargetData(rt, back), D3D_OK);
  EXPECT_EQ(PixelAt(back, 3, 3), 0xff123456u);
  EXPECT_EQ(PixelAt(back, 4, 4), PixelAt(sys, 4, 4));
  for (IDirect3DSurface9* s : {sys, def, rt, back}) s->Release();
}

// Rectangles and scaling of the device's copies: UpdateSurface places without scaling, StretchRect
// scales (and converts a video format to RGB).
TEST(DeviceCopies, RectanglesAndScaling) {
  TestDevice t;
  IDirect3DSurface9* sys = t.Surface(4, 4, D3DFMT_A8R8G8B8);
  IDirect3DSurface9* def = t.Surface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  std::vector<DWORD> px(16, 0xff0000ff);
  px[0] = 0xffff0000;
  WriteArgb(sys, px);
  ASSERT_EQ(t.device->ColorFill(def, nullptr, 0xff000000), D3D_OK);
  const RECT sr{0, 0, 2, 2};
  // The 2 x 2 block fits exactly, filling columns 5 and 6 and rows 6 and 7 of the 8 x 8 surface.
  // Placed at (7, 7) it would reach past both edges.
  const POINT at{5, 6};
  ASSERT_EQ(t.device->UpdateSurface(sys, &sr, def, &at), D3D_OK);
  const POINT outside{7, 7};
  EXPECT_EQ(t.device->UpdateSurface(sys, &sr, def, &outside), D3DERR_INVALIDCALL);

  IDirect3DSurface9* rt = nullptr;
  // Lockable this time, because PixelAt locks the target directly.
  ASSERT_EQ(t.device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &rt, nullptr), D3D_OK);
  ASSERT_EQ(t.device->StretchRect(def, nullptr, rt, nullptr, D3DTEXF_POINT), D3D_OK);
  EXPECT_EQ(PixelAt(rt, 10, 12), 0xffff0000u);  // (5, 6) doubled
  // Doubling maps (12, 12) back to (6, 6), the second pixel of the copied block, which is blue.
  // Together with the red one this fixes the position to the pixel.
  EXPECT_EQ(PixelAt(rt, 12, 12), 0xff0000ffu);
  EXPECT_EQ(PixelAt(rt, 0, 0), 0xff000000u);
  EXPECT_EQ(t.device->StretchRect(def, nullptr, rt, nullptr, D3DTEXF_GAUSSIANQUAD), D3DERR_INVALIDCALL);

  IDirect3DSurface9* yuv = t.Surface(8, 8, D3DFMT_UYVY, D3DPOOL_DEFAULT);
  // With one colour over the whole surface, linear filtering cannot change the values, so the
  // check below sees the conversion to RGB alone.
  ASSERT_EQ(t.device->ColorFill(yuv, nullptr, 0xffffffff), D3D_OK);
  ASSERT_EQ(t.device->StretchRect(yuv, nullptr, rt, nullptr, D3DTEXF_LINEAR), D3D_OK);
  EXPECT_EQ(PixelAt(rt, 7, 9), 0xffffffffu);
  for (IDirect3DSurface9* s : {sys, def, rt, yuv}) s->Release();
}

TEST(PrivateData, StoresBytesAndReferences) {
  TestDevice t;
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(t.device->CreateOffscreenPlainSurface(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr), D3D_OK);
  const GUID key = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  const DWORD value = 0xfeedbeef;
  ASSERT_EQ(s->SetPrivateData(key, &value, sizeof(value), 0), D3D_OK);
  // The size goes in as the room available and comes back as the room needed. Two bytes are too
  // few, so the first call reports 4 and the second can pass the same variable on.
  DWORD out = 0, size = 2;
  EXPECT_EQ(s->GetPrivateData(key, &out, &size), D3DERR_MOREDATA);
  EXPECT_EQ(size, sizeof(DWORD));
  ASSERT_EQ(s->GetPrivateData(key, &out, &size), D3D_OK);
  EXPECT_EQ(out, value);
  EXPECT_EQ(s->FreePrivateData(key), D3D_OK);
  // After the free the key counts as unknown, not as present with no data.
  EXPECT_EQ(s->GetPrivateData(key, &out, &size), D3DERR_NOTFOUND);
  s->Release();
}

}  // namespace
