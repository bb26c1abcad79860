// The MPEG-4 encoder made by CLSID from the registered library: three seconds of I420 pictures into an
// AVI file through the system AVI Mux and File Writer, judged by ffprobe and ffmpeg.
#include <Avi/CXvidVideoEncoder.h>

#include <DirectShow/EvCode.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <gtest/gtest.h>

#include <cstring>

#include "Mp4TestSupport.h"
#include "PluginTestSupport.h"

namespace {

using filtertest::Packet;
using filtertest::PacketSource;
using filtertest::StreamSpec;
using mp4test::ScratchDir;

// 75 pictures of 320x240 I420 made by ffmpeg, 25 per second.
StreamSpec Pictures(const ScratchDir& dir) {
  const std::string raw = dir.Path("pictures.yuv");
  // A failed ffmpeg run is only recorded here, since a function with a return value cannot use
  // ASSERT; the packet count checked by the caller then ends the test.
  EXPECT_TRUE(mp4test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 3 -pix_fmt yuv420p "
                           "-f rawvideo '" + raw + "'"));
  const std::vector<uint8_t> bytes = mp4test::ReadFile(raw);
  StreamSpec spec;
  spec.type.InitMediaType();
  spec.type.majortype = MEDIATYPE_Video;
  spec.type.subtype = CFormatsHelper::FourCCSubtype(MAKEFOURCC('I', '4', '2', '0'));
  spec.type.formattype = FORMAT_VideoInfo;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(spec.type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  std::memset(vih, 0, sizeof(*vih));
  // In units of 100 ns: 400000 is 40 ms, so 25 pictures per second.
  vih->AvgTimePerFrame = 400000;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = 320;
  vih->bmiHeader.biHeight = 240;
  vih->bmiHeader.biPlanes = 1;
  // I420 has a full-size luma plane and two chroma planes of a quarter size each: 8 + 2 + 2 = 12
  // bits per pixel, or 320 * 240 * 3 / 2 = 115200 bytes per picture.
  vih->bmiHeader.biBitCount = 12;
  vih->bmiHeader.biCompression = MAKEFOURCC('I', '4', '2', '0');
  vih->bmiHeader.biSizeImage = 320 * 240 * 3 / 2;
  spec.type.lSampleSize = vih->bmiHeader.biSizeImage;
  const size_t frame = vih->bmiHeader.biSizeImage;
  // Only whole pictures become packets; leftover bytes shorter than a picture are dropped. An
  // unreadable or empty file gives no packets at all.
  for (size_t at = 0, n = 0; at + frame <= bytes.size(); at += frame, ++n) {
    Packet p;
    p.data.assign(bytes.begin() + long(at), bytes.begin() + long(at + frame));
    // Each stop time is the next start time, with no gaps: picture 74 runs from 29600000 to
    // 30000000, the end of the third second.
    p.start = REFERENCE_TIME(n) * 400000;
    p.stop = p.start + 400000;
    p.discontinuity = n == 0;
    spec.packets.push_back(std::move(p));
  }
  return spec;
}

TEST(XvidEncoder, PicturesInAviWithAndWithoutBFrames) {
  ScratchDir dir;
  const StreamSpec pictures = Pictures(dir);
  // The frame count expected of the finished file rests on this number, so a short input must end
  // the test here and not look like pictures lost by the encoder.
  ASSERT_EQ(pictures.packets.size(), 75u);
  for (unsigned bframes : {0u, 3u}) {
    const std::string out = dir.Path("xvid" + std::to_string(bframes) + ".avi");
    {
      // The inner block destroys the graph before ffmpeg and ffprobe open the file.
      filtertest::Graph graph;
      auto* source = new PacketSource({pictures});
      // The test holds its own reference next to the graph's; the Release at the end of the block
      // balances it.
      source->AddRef();
      IBaseFilter *encoder = nullptr, *mux = nullptr, *writer = nullptr;
      ASSERT_EQ(CoCreateInstance(CLSID_XvidVideoEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                 reinterpret_cast<void**>(&encoder)), S_OK);
      ASSERT_EQ(CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&mux)), S_OK);
      ASSERT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&writer)), S_OK);
      IXvidVideoEncoder* settings = nullptr;
      ASSERT_EQ(encoder->QueryInterface(IID_IXvidVideoEncoder, reinterpret_cast<void**>(&settings)), S_OK);
      EXPECT_EQ(settings->SetMaxBFrames(bframes), S_OK);
      // Values out of range must be refused. Both calls come after the valid B-frame setting, and
      // the run goes on with the encoder in that state.
      EXPECT_EQ(settings->SetMaxBFrames(6), E_INVALIDARG);
      EXPECT_EQ(settings->SetQuality(101), E_INVALIDARG);
      graph.Add(source, L"source");
      graph.Add(encoder, L"encoder");
      graph.Add(mux, L"mux");
      graph.Add(writer, L"writer");
      IFileSinkFilter* sink = nullptr;
      writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
      // Widening char by char is right only for an ASCII path.
      const std::wstring name(out.begin(), out.end());
      sink->SetFileName(name.c_str(), nullptr);
      sink->Release();
      ASSERT_EQ(graph.Connect(source->Pin(0), filtertest::PinOf(encoder, 0)), S_OK);
      // The encoder has its input at 0 and its output at 1; the mux has its output at 0 and its
      // first input at 1.
      ASSERT_EQ(graph.Connect(filtertest::PinOf(encoder, 1), filtertest::PinOf(mux, 1)), S_OK);
      ASSERT_EQ(graph.Connect(filtertest::PinOf(mux, 0), filtertest::PinOf(writer, 0)), S_OK);
      // Without a bit rate the rate control gets width x height x 8 bit/s.
      int bitrate = 0;
      EXPECT_EQ(settings->GetBitrate(&bitrate), S_OK);
      // For 320x240 that is 614400 bit/s. The query follows the connection, which is what gives
      // the encoder the picture size.
      EXPECT_EQ(bitrate, 320 * 240 * 8);
      ASSERT_EQ(graph.Control()->Run(), S_OK);
      // Settings are locked while the graph runs, so even a valid key interval is refused.
      EXPECT_EQ(settings->SetKeyInterval(30), VFW_E_WRONG_STATE);
      EXPECT_TRUE(graph.WaitForEvent(EC_COMPLETE, 20000));
      graph.Control()->Stop();
      settings->Release();
      for (IBaseFilter* f : {encoder, mux, writer}) f->Release();
      source->Release();
    }
    // An empty result means that ffmpeg decoded the whole file without a message.
    EXPECT_EQ(plugintest::Ffmpeg("-i '" + out + "' -f null -"), "") << out;
    auto v = mp4test::Probe(out, "v:0");
    EXPECT_EQ(v["codec_name"], "mpeg4") << out;
    EXPECT_EQ(v["width"], "320") << out;
    // Every picture is there, the B-frames held back included.
    EXPECT_EQ(v["nb_read_frames"], "75") << out;
  }
}

}  // namespace
