/*
 * Checks which shader versions are reported, first from plain version numbers and then through the
 * Direct3D interface. The first test needs no display; the second skips itself without an X
 * server, since its adapter answers come from the display's driver.
 */
#include <gtest/gtest.h>

#include <Direct3D9/d3d9.h>

#include <X11/Xlib.h>

#include "AdapterShaders.h"

namespace {

TEST(AdapterShaders, FollowTheGlAndShadingLanguageVersions) {
  // Versions are major and minor pairs, with GLSL 1.10 written as {1, 10}. The last two rows pin
  // the ceiling: newer GL still gives 3.0.
  struct Case {
    int gl[2], glsl[2];
    DWORD vs, ps;
  } cases[] = {
      {{0, 0}, {0, 0}, D3DVS_VERSION(0, 0), D3DPS_VERSION(0, 0)},  // no GL at all
      {{1, 5}, {0, 0}, D3DVS_VERSION(0, 0), D3DPS_VERSION(0, 0)},  // fixed function only
      {{2, 0}, {1, 0}, D3DVS_VERSION(0, 0), D3DPS_VERSION(0, 0)},  // GL 2.0 without GLSL 1.10
      {{2, 0}, {1, 10}, D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0)},
      {{2, 1}, {1, 20}, D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0)},
      {{4, 5}, {4, 50}, D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0)},
  };
  for (const Case& c : cases) {
    mcd3d::ShaderVersions v = mcd3d::ShaderVersionsFor(c.gl[0], c.gl[1], c.glsl[0], c.glsl[1]);
    EXPECT_EQ(c.vs, v.vertex) << c.gl[0] << "." << c.gl[1];
    EXPECT_EQ(c.ps, v.pixel) << c.gl[0] << "." << c.gl[1];
  }
}

// The hardware adapter answers the display's driver (the software GL of the test server runs shader
// model 3); the software device itself still claims none.
TEST(AdapterShaders, TheHardwareAdapterReportsTheDisplaysDriver) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "needs an X server";
  // The connection only proves that a server is there; the test does not use it further.
  XCloseDisplay(display);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(nullptr, d3d);
  D3DCAPS9 caps{};
  ASSERT_EQ(D3D_OK, d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps));
  // These are the encoded forms of pixel shader 2.0 and vertex shader 1.1, tested as minimums
  // because drivers differ.
  EXPECT_GE(caps.PixelShaderVersion, 0xFFFF0200u);
  EXPECT_GE(caps.VertexShaderVersion, 0xFFFE0101u);

  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(D3D_OK, d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device));
  // Overwrites the adapter's answer, so the check below sees the device's own caps.
  ASSERT_EQ(D3D_OK, device->GetDeviceCaps(&caps));
  EXPECT_EQ(D3DPS_VERSION(0, 0), caps.PixelShaderVersion);
  device->Release();
  d3d->Release();
}

}  // namespace
