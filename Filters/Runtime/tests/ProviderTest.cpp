/*
 * Drives the Direct3D provider, its reference-counted wrapper, its pooled surfaces and the format
 * helpers against a real Direct3D 9 runtime. The two provider subclasses override protected hooks,
 * so a test can count device changes, take Direct3D away or make parameter adjustment fail, then
 * read the outcome from return codes and creation parameters. Reference counts matter throughout:
 * each interface a call hands out is released before the provider goes, and a device made by the
 * test outlives the provider that borrowed it.
 */
#include <gtest/gtest.h>

#include <MediaRuntime/CDirect3DBufferedSurface.h>
#include <MediaRuntime/CDirect3DProviderBase.h>
#include <MediaRuntime/Direct3DFormats.h>

namespace {

// Counts device changes; can pretend that there is no Direct3D.
class TestProvider : public CDirect3DProvider {
 public:
  TestProvider() : CDirect3DProvider(nullptr) {}
  int changes = 0;
  bool noDirect3D = false;
  using CDirect3DProvider::ResetDevice;

 protected:
  // The flag is read at each call, so a test can take Direct3D away and give it back on the same
  // provider.
  IDirect3D9* CreateDirect3D() override { return noDirect3D ? nullptr : CDirect3DProvider::CreateDirect3D(); }
  HRESULT OnDeviceChanged(IDirect3DDevice9*) override {
    ++changes;
    return S_OK;
  }
};

// Release returns the count left after its decrement, so the AddRef and Release pair reads the
// count without changing it: a count of 2 goes to 3, comes back to 2, and 2 is returned.
ULONG RefCount(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

// Makes a small windowed device outside any provider. The caller owns one reference on the device
// and one on the Direct3D object and must release both; the device stays null when CreateDevice
// fails, which the calling test checks.
IDirect3DDevice9* NewDevice(IDirect3D9** d3dOut) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.BackBufferWidth = pp.BackBufferHeight = 8;
  IDirect3DDevice9* device = nullptr;
  d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
  *d3dOut = d3d;
  return device;
}

TEST(CDirect3DProvider, CreatesItsOwnDeviceOnFirstUse) {
  TestProvider p;
  IDirect3DDevice9* device = nullptr;
  EXPECT_EQ(p.GetDevice(nullptr), E_POINTER);
  ASSERT_EQ(p.GetDevice(&device), S_OK);
  EXPECT_TRUE(p.IsOwnDevice());
  // The rejected call with a null out pointer did not announce a device; the successful creation
  // accounts for the single change.
  EXPECT_EQ(p.changes, 1);
  D3DDEVICE_CREATION_PARAMETERS cp;
  device->GetCreationParameters(&cp);
  // The flags combine D3DCREATE_SOFTWARE_VERTEXPROCESSING (0x20), D3DCREATE_MULTITHREADED (0x04)
  // and D3DCREATE_FPU_PRESERVE (0x02), which add up to 0x26.
  EXPECT_EQ(cp.BehaviorFlags, static_cast<DWORD>(0x26));
  device->Release();
  EXPECT_EQ(p.ResetDevice(), S_OK);
  // Resetting an own device is announced through the same hook as creating it, so the count goes
  // from 1 to 2.
  EXPECT_EQ(p.changes, 2);
  IDirect3D9* d3d = nullptr;
  ASSERT_EQ(p.QueryProvider(IID_IDirect3D9, reinterpret_cast<void**>(&d3d)), S_OK);
  d3d->Release();
}

// The Direct3D and D3DX modules load by name, and D3DX from its module works on the provider's surfaces.
TEST(Direct3DModules, LoadByName) {
  TestProvider p;
  IDirect3DSurface9 *argb = nullptr, *yuy2 = nullptr;
  ASSERT_EQ(p.CreateOffscreenSurface(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &argb), S_OK);
  ASSERT_EQ(p.CreateOffscreenSurface(4, 2, D3DFMT_YUY2, D3DPOOL_SYSTEMMEM, &yuy2), S_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(argb->LockRect(&lr, nullptr, 0), S_OK);
  // Fills 4 x 2 = 8 opaque white pixels in one run, which relies on the rows being packed at a
  // pitch of 16 bytes.
  for (int i = 0; i < 8; ++i) static_cast<DWORD*>(lr.pBits)[i] = 0xffffffff;
  argb->UnlockRect();
  HMODULE d3dx = LoadLibraryW(L"d3dx9_43.dll");
  ASSERT_NE(d3dx, nullptr);
  // GetProcAddress returns an untyped pointer, so this signature and its WINAPI calling convention
  // must match the D3DX export exactly; the compiler cannot check them.
  typedef HRESULT(WINAPI * LoadFunction)(IDirect3DSurface9*, const PALETTEENTRY*, const RECT*, IDirect3DSurface9*,
                                         const PALETTEENTRY*, const RECT*, DWORD, D3DCOLOR);
  auto load = reinterpret_cast<LoadFunction>(GetProcAddress(d3dx, "D3DXLoadSurfaceFromSurface"));
  ASSERT_NE(load, nullptr);
  ASSERT_EQ(load(yuy2, nullptr, nullptr, argb, nullptr, nullptr, 1, 0), S_OK);
  ASSERT_EQ(yuy2->LockRect(&lr, nullptr, 0), S_OK);
  // The first byte of a YUY2 row is the luma of its first pixel. White maps to 235 in the limited
  // video range, where a full-range conversion would give 255.
  EXPECT_EQ(static_cast<BYTE*>(lr.pBits)[0], 235);  // white luma
  yuy2->UnlockRect();
  argb->Release();
  yuy2->Release();
  FreeLibrary(d3dx);
}

TEST(CDirect3DProvider, AdoptsADeviceHandedToIt) {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = NewDevice(&d3d);
  ASSERT_NE(device, nullptr);
  {
    TestProvider p;
    // Taken before the provider sees the device, as the baseline for both later checks: one more
    // while the device is adopted, the same again once it is forgotten.
    const ULONG before = RefCount(device);
    p.SetDevice(device);
    p.SetDevice(device);  // the same device again: one reference, one notification
    EXPECT_EQ(RefCount(device), before + 1);
    EXPECT_EQ(p.changes, 1);
    EXPECT_FALSE(p.IsOwnDevice());
    // A device from outside belongs to its maker, so the provider refuses to reset it.
    EXPECT_EQ(p.ResetDevice(), E_FAIL);
    IDirect3DDevice9* got = nullptr;
    ASSERT_EQ(p.GetDevice(&got), S_OK);
    EXPECT_EQ(got, device);
    got->Release();
    // Forgetting the device makes the next use create an own one on the focus window.
    const HWND focus = reinterpret_cast<HWND>(0x1234);
    // Set while the adopted device is still in use; the window takes effect when GetDevice next
    // creates a device, as hFocusWindow shows below.
    p.SetFocusWindow(focus);
    p.SetDevice(nullptr);
    EXPECT_EQ(RefCount(device), before);
    ASSERT_EQ(p.GetDevice(&got), S_OK);
    // The test still holds its reference on the first device, so that address cannot have been
    // reused and different pointers do mean different devices.
    EXPECT_NE(got, device);
    D3DDEVICE_CREATION_PARAMETERS cp;
    got->GetCreationParameters(&cp);
    EXPECT_EQ(cp.hFocusWindow, focus);
    got->Release();
  }
  // Released after the inner scope has destroyed the provider, so the adopted device stays valid
  // for the provider's whole life.
  device->Release();
  d3d->Release();
}

// A hook that fails makes the provider create its device with the defaults and stop using the hook.
class FailingHookProvider : public CDirect3DProvider {
 public:
  FailingHookProvider() : CDirect3DProvider(nullptr) {}
  int hookCalls = 0;
  using CDirect3DProvider::ResetDevice;

 protected:
  // Changes the flags before failing, so a provider that kept the output of a failed hook would
  // show up in the BehaviorFlags check.
  HRESULT AdjustPresentParameters(IDirect3D9*, UINT*, D3DDEVTYPE*, DWORD* behaviour, D3DPRESENT_PARAMETERS*) override {
    ++hookCalls;
    *behaviour = 0;  // would be refused anyway
    return E_FAIL;
  }
};

TEST(CDirect3DProvider, AFailingHookFallsBackToTheDefaults) {
  FailingHookProvider p;
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(p.GetDevice(&device), S_OK);
  EXPECT_EQ(p.hookCalls, 1);
  D3DDEVICE_CREATION_PARAMETERS cp;
  device->GetCreationParameters(&cp);
  // The 0 written by the hook was discarded: the flags equal those of a provider without a hook.
  EXPECT_EQ(cp.BehaviorFlags, static_cast<DWORD>(0x26));
  device->Release();
  EXPECT_EQ(p.ResetDevice(), S_OK);
  EXPECT_EQ(p.hookCalls, 1);  // not used for resets any more
}

TEST(CDirect3DProvider, WithoutDirect3DEverythingFailsAndRetries) {
  TestProvider p;
  p.noDirect3D = true;
  IDirect3DDevice9* device = nullptr;
  IDirect3DSurface9* surface = nullptr;
  IDirect3DTexture9* texture = nullptr;
  void* out = nullptr;
  // The error depends on the entry point: GetDevice reports E_OUTOFMEMORY, the factories
  // E_UNEXPECTED and QueryProvider E_NOINTERFACE. Callers cannot test for one common code.
  EXPECT_EQ(p.GetDevice(&device), E_OUTOFMEMORY);
  EXPECT_EQ(p.CreateOffscreenSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface), E_UNEXPECTED);
  EXPECT_EQ(p.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &texture), E_UNEXPECTED);
  EXPECT_EQ(p.QueryProvider(IID_IDirect3DDevice9, &out), E_NOINTERFACE);
  p.noDirect3D = false;  // every later call tries again
  ASSERT_EQ(p.GetDevice(&device), S_OK);
  device->Release();
}

TEST(CDirect3DProvider, SurfaceFactories) {
  TestProvider p;
  EXPECT_EQ(p.GetDefaultPool(), D3DPOOL_SYSTEMMEM);
  IDirect3DSurface9* s = nullptr;
  // A pool the device refuses is retried in the default pool.
  ASSERT_EQ(p.CreateOffscreenSurface(8, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &s), S_OK);
  D3DSURFACE_DESC d;
  s->GetDesc(&d);
  // The descriptor tells a retry from a direct success, since both return S_OK: managed was asked
  // for, system memory was delivered.
  EXPECT_EQ(d.Pool, D3DPOOL_SYSTEMMEM);
  s->Release();
  // A texture level that keeps its texture alive.
  ASSERT_EQ(p.CreateSurface(8, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &s), S_OK);
  IDirect3DTexture9* container = nullptr;
  EXPECT_EQ(s->GetContainer(IID_IDirect3DTexture9, reinterpret_cast<void**>(&container)), S_OK);
  // GetContainer adds a reference on the texture, which is dropped here; the surface's own release
  // follows.
  container->Release();
  s->Release();
  // A texture the device cannot make (a render target in system memory) falls back to a plain surface.
  ASSERT_EQ(p.CreateSurface(8, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &s), S_OK);
  // The failed query hands out no reference, so there is no container to release this time.
  EXPECT_EQ(s->GetContainer(IID_IDirect3DTexture9, reinterpret_cast<void**>(&container)), E_NOINTERFACE);
  s->Release();
}

TEST(CDirect3DProviderBase, IsAReferenceCountedProvider) {
  HRESULT hr = S_OK;
  auto* base = new CDirect3DProviderBase(L"provider", nullptr, &hr);
  // The object starts without a reference, as CUnknown classes do, so the test takes one before
  // asking for interfaces.
  base->NonDelegatingAddRef();
  IDirect3DProvider* face = nullptr;
  ASSERT_EQ(base->NonDelegatingQueryInterface(IID_IDirect3DProvider, reinterpret_cast<void**>(&face)), S_OK);
  IDirect3DDevice9* device = nullptr;
  // The provider's own QueryInterface also answers for the device interface, so a client needs no
  // separate call to reach the device.
  ASSERT_EQ(face->QueryInterface(IID_IDirect3DDevice9, reinterpret_cast<void**>(&device)), S_OK);
  device->Release();
  face->Release();
  // Reaching zero shows that releasing the face and the device gave back each reference taken on
  // the provider.
  EXPECT_EQ(base->NonDelegatingRelease(), 0u);
}

TEST(CDirect3DBufferedSurface, TimesAndPool) {
  TestProvider p;
  CDirect3DBufferedSurface unit(nullptr, &p, 16, 8, D3DFMT_YUY2, D3DPOOL_SYSTEMMEM, D3DUSAGE_DYNAMIC);
  ASSERT_NE(unit.GetSurface(), nullptr);
  REFERENCE_TIME start = 0, stop = 0;
  EXPECT_EQ(unit.GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
  // Without a time set, GetTime still writes both outputs, replacing the zeros with -1.
  EXPECT_EQ(start, -1);
  EXPECT_EQ(stop, -1);
  const REFERENCE_TIME s = 400000;
  unit.SetTime(&s, nullptr);
  // A start without a stop is reported by a success code, so callers that test with SUCCEEDED must
  // still look for it before using the stop time.
  EXPECT_EQ(unit.GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
  EXPECT_EQ(start, s);
  const REFERENCE_TIME e = 800000;
  unit.SetTime(&s, &e);
  EXPECT_EQ(unit.GetTime(&start, &stop), S_OK);
  EXPECT_EQ(stop, e);

  CDirect3DSurfaceAllocator pool(tagD3DALLOC_PARAM{&p, 32, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3DUSAGE_DYNAMIC});
  ASSERT_TRUE(pool.Commit(3));
  // Asking for 3 units makes 4, one more than requested.
  EXPECT_EQ(pool.GetFreeCount(), 4);
  CDirect3DBufferedSurface* got = nullptr;
  ASSERT_TRUE(pool.GetFreeUnit(&got, FALSE));
  D3DSURFACE_DESC d;
  got->GetSurface()->GetDesc(&d);
  EXPECT_EQ(d.Width, 32u);
  got->SetTime(&s, &e);
  got->Release();
  // The unit went back with times set on it; the pool must still be able to hand out a unit
  // afterwards.
  ASSERT_TRUE(pool.GetFreeUnit(&got, FALSE));
  got->Release();
}

// Uncompressed formats are chosen by compression and bit count together: 16 bits give X1R5G5B5
// with BI_RGB but R5G6B5 with BI_BITFIELDS. A bit count without a match, such as 4, falls back to
// X8R8G8B8, and a FourCC passes through as the format of the same value.
TEST(Direct3DFormats, FromVideoInfoAndBitsPerPixel) {
  struct Case {
    DWORD compression;
    WORD bits;
    D3DFORMAT expected;
  } cases[] = {
      {BI_RGB, 8, D3DFMT_R3G3B2},          {BI_RGB, 16, D3DFMT_X1R5G5B5},  // RGB555
      {BI_BITFIELDS, 16, D3DFMT_R5G6B5},   {BI_RGB, 24, D3DFMT_R8G8B8},
      {BI_RGB, 32, D3DFMT_A8R8G8B8},       {BI_RGB, 4, D3DFMT_X8R8G8B8},
      {D3DFMT_YUY2, 16, D3DFMT_YUY2},      {D3DFMT_NV12, 12, D3DFMT_NV12},
  };
  for (const Case& c : cases) {
    VIDEOINFOHEADER vih{};
    vih.bmiHeader.biCompression = c.compression;
    vih.bmiHeader.biBitCount = c.bits;
    EXPECT_EQ(D3DFormatFromVideoInfo(&vih), c.expected) << c.compression << "/" << c.bits;
  }
  EXPECT_EQ(D3DFormatFromVideoInfo(nullptr), D3DFMT_UNKNOWN);
  // YV12 stores 8 bits of luma per pixel and two chroma planes at quarter size: 8 + 2 + 2 = 12.
  EXPECT_EQ(BitsPerPixelOfFormat(D3DFMT_YV12), 12u);
  EXPECT_EQ(BitsPerPixelOfFormat(D3DFMT_R8G8B8), 24u);
  EXPECT_EQ(BitsPerPixelOfFormat(D3DFMT_UYVY), 16u);
  // Zero is the answer for this block-compressed format, so a caller must check for it before
  // computing a size.
  EXPECT_EQ(BitsPerPixelOfFormat(D3DFMT_DXT1), 0u);
}

}  // namespace
