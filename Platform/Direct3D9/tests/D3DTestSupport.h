// Helpers shared by the Direct3D 9 tests: a device and pixel access.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include <Direct3D9/d3d9.h>

// Owns one reference to each interface and gives them back at the end of the test. If creation
// fails the pointers stay null, so a fixture can check device before using it.
struct TestDevice {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  TestDevice() {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferWidth = pp.BackBufferHeight = 16;
    if (d3d) d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x26, &pp, &device);
  }
  // The device goes before the object that created it. A test that has released the device itself
  // must set the pointer to null, or it would be released twice here.
  ~TestDevice() {
    if (device) device->Release();
    if (d3d) d3d->Release();
  }
  // The caller owns the returned surface. EXPECT is used because the ASSERT macros return without
  // a value and do not compile in this function.
  IDirect3DSurface9* Surface(UINT w, UINT h, D3DFORMAT f, D3DPOOL pool = D3DPOOL_SYSTEMMEM) {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(w, h, f, pool, &s, nullptr), D3D_OK);
    return s;
  }
};

// A8R8G8B8 pixels of a surface, row by row.
inline std::vector<DWORD> ReadArgb(IDirect3DSurface9* s) {
  D3DSURFACE_DESC d;
  s->GetDesc(&d);
  D3DLOCKED_RECT lr;
  std::vector<DWORD> out;
  if (FAILED(s->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return out;
  for (UINT y = 0; y < d.Height; ++y) {
    // Pitch counts bytes, so the row address is formed on a byte pointer before the cast.
    const DWORD* row = reinterpret_cast<const DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch);
    out.insert(out.end(), row, row + d.Width);
  }
  s->UnlockRect();
  return out;
}

// The vector must hold at least Width * Height pixels, tightly packed.
inline void WriteArgb(IDirect3DSurface9* s, const std::vector<DWORD>& pixels) {
  D3DSURFACE_DESC d;
  s->GetDesc(&d);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
  for (UINT y = 0; y < d.Height; ++y)
    std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, &pixels[y * d.Width], d.Width * 4);
  s->UnlockRect();
}

// Raw bytes of a packed surface.
inline std::vector<BYTE> ReadBytes(IDirect3DSurface9* s, size_t size) {
  D3DLOCKED_RECT lr;
  std::vector<BYTE> out;
  if (FAILED(s->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return out;
  out.assign(static_cast<BYTE*>(lr.pBits), static_cast<BYTE*>(lr.pBits) + size);
  s->UnlockRect();
  return out;
}

inline void FillPattern(IDirect3DSurface9* s) {
  D3DSURFACE_DESC d;
  s->GetDesc(&d);
  std::vector<DWORD> px(d.Width * d.Height);
  for (UINT i = 0; i < px.size(); ++i) px[i] = 0xff000000u | (i * 0x00010307u & 0xffffff);
  WriteArgb(s, px);
}

// Reads the whole surface for one pixel, which is fine for the small surfaces of the tests. The
// coordinates are not checked.
inline DWORD PixelAt(IDirect3DSurface9* s, UINT x, UINT y) {
  D3DSURFACE_DESC d;
  s->GetDesc(&d);
  return ReadArgb(s)[y * d.Width + x];
}

inline bool SamePixels(IDirect3DSurface9* a, IDirect3DSurface9* b) { return ReadArgb(a) == ReadArgb(b); }
