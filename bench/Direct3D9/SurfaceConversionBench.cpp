// Frames per second of A8R8G8B8 1920x1080 to NV12 and to YUY2: D3DXLoadSurfaceFromSurface beside
// libswscale (BT.601, studio range) on the same frames, in the same run.
#include <Direct3D9/d3dx9.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Measures how fast two converters turn the same system-memory frames into NV12 and YUY2, and how
// far their results differ. For each target format FramesPerSecond() times D3DX first and then
// libswscale, both alternating between the same two sources. Afterwards D3DX converts the last
// frame once more, so that its surface and libswscale's buffer hold the same picture for a
// byte-by-byte comparison. The source surfaces are locked only during the libswscale run and must
// be unlocked again before D3DX reads them.
const UINT kWidth = 1920, kHeight = 1080;
const int kFrames = 200;

// Calls convert 201 times but times only the last 200, so first-use costs stay out of the result.
// 200 frames in 4 seconds give 50.
double FramesPerSecond(const std::function<void(int)>& convert) {
  convert(0);  // warm up
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) convert(i);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return kFrames / seconds;
}

}  // namespace

int main() {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  // Nothing is ever presented, so a tiny back buffer is enough; the device serves only to create
  // surfaces.
  pp.BackBufferWidth = pp.BackBufferHeight = 16;
  IDirect3DDevice9* device = nullptr;
  if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device))) {
    std::fprintf(stderr, "no Direct3D device\n");
    return 1;
  }
  // Two source frames with a moving pattern, shared by both converters.
  std::vector<IDirect3DSurface9*> sources(2);
  for (size_t f = 0; f < sources.size(); ++f) {
    device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sources[f], nullptr);
    D3DLOCKED_RECT lr;
    sources[f]->LockRect(&lr, nullptr, 0);
    for (UINT y = 0; y < kHeight; ++y) {
      // Pitch counts bytes and may exceed the row's pixels, so the step is taken on a BYTE pointer
      // before the cast to DWORD.
      DWORD* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch);
      for (UINT x = 0; x < kWidth; ++x)
        row[x] = 0xff000000u | (((x + f * 7) & 0xff) << 16) | (((y * 3) & 0xff) << 8) | ((x ^ y) & 0xff);
    }
    sources[f]->UnlockRect();
  }

  struct Target {
    const char* name;
    D3DFORMAT format;
    AVPixelFormat swsFormat;
  } targets[] = {{"NV12", D3DFMT_NV12, AV_PIX_FMT_NV12}, {"YUY2", D3DFMT_YUY2, AV_PIX_FMT_YUYV422}};

  std::printf("A8R8G8B8 %ux%u, %d frames per measurement\n", kWidth, kHeight, kFrames);
  for (const Target& t : targets) {
    IDirect3DSurface9* dest = nullptr;
    device->CreateOffscreenPlainSurface(kWidth, kHeight, t.format, D3DPOOL_SYSTEMMEM, &dest, nullptr);
    const double d3dx = FramesPerSecond([&](int i) {
      D3DXLoadSurfaceFromSurface(dest, nullptr, nullptr, sources[i % 2], nullptr, nullptr, D3DX_FILTER_NONE, 0);
    });

    // A8R8G8B8 is a little-endian DWORD, so its bytes lie in memory as B, G, R, A, which
    // libswscale calls BGRA.
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, t.swsFormat, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    // The 1 marks the RGB source as full range and the 0 the output as studio range. Brightness
    // stays at 0, and 1 << 16 is a contrast and saturation of 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    // Two bytes a pixel is the exact size of YUY2, 4147200 bytes; NV12 fills only the first
    // 3110400 of them.
    std::vector<uint8_t> out(kWidth * kHeight * 2);
    uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(t.format == D3DFMT_NV12 ? kWidth : kWidth * 2), 0, 0, 0};
    // NV12 keeps its interleaved chroma in a second plane straight after the luma, at byte
    // 2073600, with rows as long as the luma rows.
    if (t.format == D3DFMT_NV12) {
      planes[1] = out.data() + kWidth * kHeight;
      strides[1] = kWidth;
    }
    std::vector<D3DLOCKED_RECT> locked(sources.size());
    // The locks are held across the whole run, so their cost is not part of libswscale's figure.
    for (size_t f = 0; f < sources.size(); ++f) sources[f]->LockRect(&locked[f], nullptr, D3DLOCK_READONLY);
    const double swscale = FramesPerSecond([&](int i) {
      const uint8_t* in[4] = {static_cast<const uint8_t*>(locked[i % 2].pBits), nullptr, nullptr, nullptr};
      const int inStrides[4] = {locked[i % 2].Pitch, 0, 0, 0};
      sws_scale(sws, in, inStrides, 0, kHeight, planes, strides);
    });
    // D3DX has to lock the sources itself, so they must be free before the conversion below.
    for (IDirect3DSurface9* s : sources) s->UnlockRect();
    sws_freeContext(sws);
    // Both converted the same last frame: how far apart are their bytes?
    D3DXLoadSurfaceFromSurface(dest, nullptr, nullptr, sources[(kFrames - 1) % 2], nullptr, nullptr, D3DX_FILTER_NONE, 0);
    D3DLOCKED_RECT lr;
    dest->LockRect(&lr, nullptr, D3DLOCK_READONLY);
    // The loop below walks both buffers with one flat index, which relies on the surface's rows
    // being packed without padding, as those of out are.
    const size_t bytes = t.format == D3DFMT_NV12 ? kWidth * kHeight * 3 / 2 : kWidth * kHeight * 2;
    double difference = 0;
    int largest = 0;
    for (size_t i = 0; i < bytes; ++i) {
      // The subtraction is done in int, so a result below zero is kept and not wrapped to a large
      // byte.
      const int d = std::abs(static_cast<int>(static_cast<const uint8_t*>(lr.pBits)[i]) - out[i]);
      difference += d;
      largest = std::max(largest, d);
    }
    dest->UnlockRect();
    dest->Release();
    std::printf("%-5s D3DX %8.1f fps   libswscale %8.1f fps   ratio D3DX/libswscale %.2f   "
                "bytes differ by %.3f on average, %d at most\n",
                t.name, d3dx, swscale, d3dx / swscale, difference / bytes, largest);
  }
  for (IDirect3DSurface9* s : sources) s->Release();
  device->Release();
  d3d->Release();
  return 0;
}
