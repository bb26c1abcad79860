// Clips from outside as the media reader opens them for the sources: the streams, pictures in the layout
// the last byte picks, sound, a seek to the middle and a few pictures and blocks after it. Every picture
// has the size its layout gives and no side beyond the largest the system takes.
#include "FuzzSupport.h"

#include <Media/MediaReader.h>
#include <Media/PixelLayout.h>

namespace {

using namespace mcmedia;

constexpr PixelLayout kLayouts[] = {PixelLayout::RGB32, PixelLayout::RGB24, PixelLayout::I420,
                                    PixelLayout::YV12,  PixelLayout::NV12,  PixelLayout::YUY2};

void Pull(MediaReader& reader, int pictures, int blocks) {
  for (int i = 0; i < pictures && reader.VideoStream() >= 0; ++i) {
    VideoFrame frame;
    if (!reader.NextVideoFrame(frame)) break;
    FUZZ_CHECK(PictureSizeAllowed(frame.width, frame.height));
    FUZZ_CHECK(frame.layout == reader.VideoLayout());
    FUZZ_CHECK(frame.data.size() == PixelLayoutImageSize(frame.layout, frame.width, frame.height));
    FUZZ_CHECK(frame.stop >= frame.start);
  }
  for (int i = 0; i < blocks && reader.AudioStream() >= 0; ++i) {
    AudioBlock block;
    if (!reader.NextAudioBlock(block)) break;
    FUZZ_CHECK(block.channels > 0 && block.sampleRate > 0);
    FUZZ_CHECK(block.pcm.size() % (2u * size_t(block.channels)) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string path = fuzz::ScratchFolder() + "/clip";
  fuzz::WriteFile(path, data, size);
  MediaReader reader;
  reader.SetVideoLayout(kLayouts[data[size - 1] % (sizeof(kLayouts) / sizeof(kLayouts[0]))]);
  if (!reader.Open(path)) return 0;
  FUZZ_CHECK(reader.IsOpen() && (reader.VideoStream() >= 0 || reader.AudioStream() >= 0));
  for (const StreamInfo& info : reader.Streams()) FUZZ_CHECK(info.duration >= 0);
  Pull(reader, 6, 12);
  const int64_t duration = reader.Duration();
  if (reader.Seek(duration > 0 ? duration / 2 : 0)) Pull(reader, 3, 6);
  reader.Close();
  FUZZ_CHECK(!reader.IsOpen());
  return 0;
}
