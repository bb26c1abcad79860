// 1920x1080 RGB32 pictures to NV12, YV12 and YUY2: the converter beside libswscale on the same
// frames, with the converter on all cores (as the filter runs it) and on one core.
#include <ColorSpace/ColorConverter.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

constexpr int W = 1920, H = 1080, kFrames = 120;

double Seconds(const std::function<void(int)>& convert) {
  convert(0);  // warm up
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) convert(i);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  std::vector<std::vector<uint8_t>> frames(8, std::vector<uint8_t>(size_t(W) * H * 4));
  for (size_t f = 0; f < frames.size(); ++f)
    for (size_t i = 0; i < frames[f].size(); ++i) frames[f][i] = uint8_t(i * 31 + f * 17 + (i >> 11));
  std::vector<uint8_t> out(size_t(W) * H * 2);

  struct Target {
    const char* name;
    PixelLayout layout;
    AVPixelFormat format;
  };
  const Target targets[] = {{"NV12", PixelLayout::NV12, AV_PIX_FMT_NV12},
                            {"YV12", PixelLayout::YV12, AV_PIX_FMT_YUV420P},
                            {"YUY2", PixelLayout::YUY2, AV_PIX_FMT_YUYV422}};
  std::printf("RGB32 %dx%d, %d frames each (frames per second)\n", W, H, kFrames);
  std::printf("  %-6s %12s %12s %12s %8s %14s\n", "to", "converter", "one core", "libswscale", "ratio",
              "one-core ratio");
  for (const Target& t : targets) {
    ColorConverter converter;
    converter.Select(PixelLayout::RGB32, t.layout);
    converter.Geometry() = ConversionGeometry{W, H, W, H, FALSE};
    auto ours = [&](int i) {
      const auto& f = frames[size_t(i) % frames.size()];
      converter.Convert(f.data(), f.size(), out.data(), out.size(), nullptr);
    };
    const double all = Seconds(ours);
    converter.SetParallel(false);
    const double one = Seconds(ours);

    SwsContext* sws = sws_getContext(W, H, AV_PIX_FMT_BGRA, W, H, t.format, SWS_POINT, nullptr, nullptr, nullptr);
    uint8_t* y = out.data();
    uint8_t* second = y + size_t(W) * H;
    uint8_t* third = second + size_t(W) * H / 4;
    // YV12 is planar 4:2:0 with V before U.
    uint8_t* dst[3] = {y, t.layout == PixelLayout::YV12 ? third : second, t.layout == PixelLayout::YV12 ? second : third};
    int dstStride[3] = {t.layout == PixelLayout::YUY2 ? 2 * W : W, t.layout == PixelLayout::NV12 ? W : W / 2, W / 2};
    const double theirs = Seconds([&](int i) {
      const auto& f = frames[size_t(i) % frames.size()];
      // Bottom-up like the converter's default: start at the last row with a negative stride.
      const uint8_t* src[1] = {f.data() + size_t(W) * 4 * (H - 1)};
      const int srcStride[1] = {-W * 4};
      sws_scale(sws, src, srcStride, 0, H, dst, dstStride);
    });
    sws_freeContext(sws);
    std::printf("  %-6s %12.1f %12.1f %12.1f %8.3f %14.3f\n", t.name, kFrames / all, kFrames / one, kFrames / theirs,
                theirs / all, theirs / one);
  }
  return 0;
}
