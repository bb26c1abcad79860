// 1920x1080 RGB32 pictures to NV12: the converter's routine beside libswscale on the same frames.
#include <ColorSpace/ColorConverter.h>

#include <chrono>
#include <cstdio>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

int main() {
  constexpr int W = 1920, H = 1080, kFrames = 60;
  std::vector<std::vector<uint8_t>> frames(8, std::vector<uint8_t>(size_t(W) * H * 4));
  for (size_t f = 0; f < frames.size(); ++f)
    for (size_t i = 0; i < frames[f].size(); ++i) frames[f][i] = uint8_t(i * 31 + f * 17 + (i >> 11));
  std::vector<uint8_t> out(size_t(W) * H * 3 / 2);

  ColorConverter converter;
  converter.Select(PixelLayout::RGB32, PixelLayout::NV12);
  converter.Geometry() = ConversionGeometry{W, H, W, H, FALSE};
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) {
    const auto& f = frames[size_t(i) % frames.size()];
    converter.Convert(f.data(), f.size(), out.data(), out.size(), nullptr);
  }
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  SwsContext* sws = sws_getContext(W, H, AV_PIX_FMT_BGRA, W, H, AV_PIX_FMT_NV12, SWS_POINT, nullptr, nullptr, nullptr);
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) {
    const auto& f = frames[size_t(i) % frames.size()];
    // Bottom-up like the converter's default: start at the last row with a negative stride.
    const uint8_t* src[1] = {f.data() + size_t(W) * 4 * (H - 1)};
    const int srcStride[1] = {-W * 4};
    uint8_t* dst[2] = {out.data(), out.data() + size_t(W) * H};
    const int dstStride[2] = {W, W};
    sws_scale(sws, src, srcStride, 0, H, dst, dstStride);
  }
  const double theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  sws_freeContext(sws);

  std::printf("RGB32 1920x1080 to NV12, %d frames\n", kFrames);
  std::printf("  converter:  %8.1f fps\n", kFrames / ours);
  std::printf("  libswscale: %8.1f fps\n", kFrames / theirs);
  std::printf("  ratio (converter / libswscale): %.3f\n", theirs / ours);
  return 0;
}
