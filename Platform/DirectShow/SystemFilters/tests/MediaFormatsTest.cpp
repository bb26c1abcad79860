// The media types the system filters build: a type filled again (a compressor connected once more, an
// encoder opened anew) releases what it held, its format block and its object.
#include <gtest/gtest.h>

#include <functional>

#include "../src/MediaFormats.h"

namespace {

// Counts its references; the type holds one while it keeps the object.
class CountedUnknown : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
};

TEST(MediaFormats, FillingATypeAgainReleasesWhatItHeld) {
  mcmedia::BitmapInfo h264;
  h264.width = 320;
  h264.height = 240;
  h264.bitCount = 24;
  h264.compression = 0x34363248;  // H264
  h264.sizeImage = 320 * 240 * 3;
  h264.extra = {1, 2, 3};
  const struct {
    const char* name;
    std::function<void(CMediaType*)> make;
    GUID major;
  } cases[] = {
      {"uncompressed video", [](CMediaType* mt) { sysfilters::MakeVideoType(mt, mcmedia::PixelLayout::RGB32, 64, 48, 400000); },
       MEDIATYPE_Video},
      {"compressed video", [&](CMediaType* mt) { sysfilters::MakeCompressedVideoType(mt, h264, 400000); }, MEDIATYPE_Video},
      {"MPEG-2 video", [](CMediaType* mt) { sysfilters::MakeMpeg2VideoType(mt, 720, 576, 400000, 6000000); },
       MEDIATYPE_Video},
      {"audio", [](CMediaType* mt) { sysfilters::MakeAudioType(mt, mcmedia::WaveFormat::Pcm16(48000, 2)); },
       MEDIATYPE_Audio},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountedUnknown object;
    CMediaType mt;
    c.make(&mt);
    // What the type holds now: its format and an object (as a copied type may carry).
    const ULONG first = mt.FormatLength();
    ASSERT_GT(first, 0u);
    object.AddRef();
    mt.pUnk = &object;
    c.make(&mt);
    EXPECT_EQ(1u, object.refs) << "the object the type held was not released";
    EXPECT_EQ(nullptr, mt.pUnk);
    EXPECT_TRUE(IsEqualGUID(c.major, mt.majortype));
    EXPECT_EQ(first, mt.FormatLength());
  }
}

}  // namespace
