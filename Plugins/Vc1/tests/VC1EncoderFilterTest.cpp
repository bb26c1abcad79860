// The VC-1 encoder filter on the test engine: its output types, the conversions to I420, and what the
// worker hands the engine and delivers; on the kit's own engine: a clean refusal.
#include <DirectShow/EvCode.h>
#include <DirectShow/FilterGraph.h>
#include <unistd.h>

#include <MediaRuntime/CBufferedMediaSample.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <Plugins/PluginModule.h>

#include "TestVc1Engine.h"
#include "Vc1TestRig.h"

// The two rows the plug-in's class table holds for these filters.
const CFactoryTemplate g_Templates[] = {
    {L"Brix VC1 Video Encoder", &CLSID_MCVC1Encoder, CMCVC1Encoder::CreateInstance, nullptr, nullptr},
    {L"Brix VMW9 Video Encoder", &CLSID_MCWMV9Encoder, CMCWMV9Encoder::CreateInstance, nullptr, nullptr},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

namespace {

using filtertest::Packet;
using filtertest::StreamSpec;
using vc1test::Header;
using vc1test::Rig;
using vc1test::StreamType;
using vc1test::VideoType;

const DWORD kWVC1 = MAKEFOURCC('W', 'V', 'C', '1');
const DWORD kwvc1 = MAKEFOURCC('w', 'v', 'c', '1');
const DWORD kWMV3 = MAKEFOURCC('W', 'M', 'V', '3');
const DWORD kwmv3 = MAKEFOURCC('w', 'm', 'v', '3');
const size_t kTestHeaderSize = 11;  // the test engine's sequence header

TEST(VC1EncoderFilter, FixedProfileOffersAStreamAndEightVideoTypes) {
  TestEngineInstaller engine;
  Rig rig({VideoType(MEDIASUBTYPE_YUY2, 16, 640, 360), {}, 4, 0}, 2);
  CMediaType mt;
  EXPECT_EQ(rig.encoder->GetMediaType(0, nullptr), E_POINTER);
  EXPECT_EQ(rig.encoder->GetMediaType(0, &mt), VFW_E_NOT_CONNECTED);
  ASSERT_EQ(rig.ConnectInput(), S_OK);
  EXPECT_EQ(rig.encoder->GetMediaType(-1, &mt), E_INVALIDARG);
  EXPECT_EQ(rig.encoder->GetMediaType(9, &mt), VFW_S_NO_MORE_ITEMS);

  ASSERT_EQ(rig.encoder->GetMediaType(0, &mt), S_OK);
  EXPECT_EQ(mt.majortype, MEDIATYPE_Stream);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_WVC1);
  EXPECT_EQ(mt.cbFormat, 0u);

  const DWORD compression[] = {kWVC1, kwvc1, kWVC1, kwvc1, kWVC1, kwvc1, kWVC1, kwvc1};
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    CMediaType video;
    ASSERT_EQ(rig.encoder->GetMediaType(1 + k, &video), S_OK);
    EXPECT_EQ(video.majortype, MEDIATYPE_Video);
    EXPECT_EQ(video.subtype, MEDIASUBTYPE_WVC1);
    EXPECT_EQ(video.formattype, (k % 4) < 2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo);
    const size_t headerSize = k < 4 ? kTestHeaderSize : 0;
    const size_t base = (k % 4) < 2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
    EXPECT_EQ(video.cbFormat, base + headerSize);
    const BITMAPINFOHEADER* bmi = Header(video);
    EXPECT_EQ(bmi->biSize, 40 + headerSize);
    EXPECT_EQ(bmi->biCompression, compression[k]);
    EXPECT_EQ(bmi->biWidth, 640);
    EXPECT_EQ(bmi->biHeight, 360);
    EXPECT_EQ(bmi->biBitCount, 24);
    EXPECT_EQ(bmi->biSizeImage, 640u * 360 * 3);
    EXPECT_FALSE(video.bFixedSizeSamples);
    EXPECT_EQ(video.lSampleSize, 640u * 360 * 2);
    if (headerSize) EXPECT_EQ(reinterpret_cast<const BYTE*>(bmi)[40 + 4], 0xCA);
    if ((k % 4) < 2) {
      const auto* v2 = reinterpret_cast<const VIDEOINFOHEADER2*>(video.pbFormat);
      EXPECT_EQ(v2->dwPictAspectRatioX, 16u);
      EXPECT_EQ(v2->dwPictAspectRatioY, 9u);
      EXPECT_EQ(v2->dwBitRate, 1843000u);
      EXPECT_EQ(v2->AvgTimePerFrame, 400000);
    }
  }
}

TEST(VC1EncoderFilter, AutomaticProfileOffersBothProfiles) {
  TestEngineInstaller engine;
  Rig rig({VideoType(MEDIASUBTYPE_I420, 12, 64, 32), {}, 4, 0}, 1);
  ASSERT_EQ(static_cast<IVC1Encoder*>(rig.encoder)->SetProfile(-1), S_OK);
  ASSERT_EQ(rig.ConnectInput(), S_OK);
  CMediaType mt;
  EXPECT_EQ(rig.encoder->GetMediaType(18, &mt), VFW_S_NO_MORE_ITEMS);
  struct Case {
    int position;
    GUID major, subtype;
    DWORD compression;
  } cases[] = {
      {0, MEDIATYPE_Stream, MEDIASUBTYPE_WMV3, 0}, {1, MEDIATYPE_Stream, MEDIASUBTYPE_WVC1, 0},
      {2, MEDIATYPE_Video, MEDIASUBTYPE_WVC1, kWVC1}, {9, MEDIATYPE_Video, MEDIASUBTYPE_WVC1, kwvc1},
      {10, MEDIATYPE_Video, MEDIASUBTYPE_WMV3, kWMV3}, {17, MEDIATYPE_Video, MEDIASUBTYPE_WMV3, kwmv3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    ASSERT_EQ(rig.encoder->GetMediaType(c.position, &mt), S_OK);
    EXPECT_EQ(mt.majortype, c.major);
    EXPECT_EQ(mt.subtype, c.subtype);
    if (c.compression) EXPECT_EQ(Header(mt)->biCompression, c.compression);
  }
  // Listing configured the engine for each profile in turn and came back to the automatic one.
  int profile = 0;
  static_cast<IVC1Encoder*>(rig.encoder)->GetProfile(&profile);
  EXPECT_EQ(profile, -1);
  EXPECT_EQ(EngineLog().config.profile, 1);
}

TEST(VC1EncoderFilter, InputAndOutputTypeChecks) {
  TestEngineInstaller engine;
  Rig rig({VideoType(MEDIASUBTYPE_I420, 12, 64, 32), {}, 4, 0}, 2);
  CMediaType audio;
  audio.InitMediaType();
  audio.majortype = MEDIATYPE_Audio;
  CMediaType noFormat = VideoType(MEDIASUBTYPE_I420, 12, 64, 32);
  noFormat.ResetFormatBuffer();
  EXPECT_EQ(rig.encoder->CheckInputType(nullptr), E_POINTER);
  EXPECT_EQ(rig.encoder->CheckInputType(&audio), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(rig.encoder->CheckInputType(&noFormat), VFW_E_TYPE_NOT_ACCEPTED);
  for (const GUID* s : {&MEDIASUBTYPE_IYUV, &MEDIASUBTYPE_YV12, &MEDIASUBTYPE_NV12, &MEDIASUBTYPE_YUYV,
                        &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_ARGB32}) {
    CMediaType mt = VideoType(*s, 16, 64, 32, true);
    EXPECT_EQ(rig.encoder->CheckInputType(&mt), S_OK);
  }
  CMediaType mpeg = VideoType(MEDIASUBTYPE_WVC1, 24, 64, 32);
  EXPECT_EQ(rig.encoder->CheckInputType(&mpeg), VFW_E_TYPE_NOT_ACCEPTED);

  // The fixed advanced profile refuses a main-profile output type.
  ASSERT_EQ(rig.ConnectInput(), S_OK);
  CMediaType wmv3 = VideoType(MEDIASUBTYPE_WMV3, 24, 64, 32);
  const_cast<BITMAPINFOHEADER*>(Header(wmv3))->biCompression = kWMV3;
  EXPECT_EQ(rig.encoder->SetMediaType(PINDIR_OUTPUT, &wmv3), VFW_E_INVALID_MEDIA_TYPE);
  const_cast<BITMAPINFOHEADER*>(Header(wmv3))->biCompression = kwvc1;
  EXPECT_EQ(rig.encoder->SetMediaType(PINDIR_OUTPUT, &wmv3), S_OK);
}

// Each input layout of a 4 x 2 picture and the I420 picture (Y 8 bytes, U 2, V 2) it becomes.
TEST(VC1EncoderFilter, PicturesAreConvertedToI420) {
  struct Case {
    const char* name;
    GUID subtype;
    WORD bits;
    LONG height;
    std::vector<uint8_t> source;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"I420", MEDIASUBTYPE_I420, 12, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"YV12", MEDIASUBTYPE_YV12, 12, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 9, 10}},
      {"NV12", MEDIASUBTYPE_NV12, 12, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10, 12}},
      // Chroma of each pair of rows: the two samples halved, then added.
      {"YUY2",
       MEDIASUBTYPE_YUY2,
       16,
       2,
       {10, 101, 20, 201, 30, 51, 40, 99, 50, 103, 60, 203, 70, 52, 80, 100},
       {10, 20, 30, 40, 50, 60, 70, 80, 101, 51, 201, 99}},
      // Bottom-up: the last source row is the picture's first. White over black.
      {"RGB24 bottom-up",
       MEDIASUBTYPE_RGB24,
       24,
       2,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
       {235, 235, 235, 235, 16, 16, 16, 16, 128, 128, 128, 128}},
      // Top-down, four bytes a pixel: pure red then pure blue pairs.
      {"RGB32 top-down",
       MEDIASUBTYPE_RGB32,
       32,
       -2,
       {0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0},
       {82, 82, 41, 41, 82, 82, 41, 41, 90, 240, 240, 110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngineInstaller engine;
    StreamSpec input{VideoType(c.subtype, c.bits, 4, c.height), {}, 4, 0};
    Packet packet;
    packet.data = c.source;
    packet.stop = 400000;
    input.packets.push_back(packet);
    Rig rig(input, 2);
    ASSERT_EQ(rig.ConnectInput(), S_OK);
    ASSERT_EQ(rig.ConnectOutput(StreamType(MEDIASUBTYPE_WVC1)), S_OK);
    ASSERT_TRUE(rig.RunToEnd());
    auto samples = rig.sink->Samples();
    ASSERT_EQ(samples.size(), 1u);
    ASSERT_EQ(samples[0].size(), 4 + c.expected.size());
    EXPECT_EQ(std::vector<uint8_t>(samples[0].begin() + 4, samples[0].end()), c.expected);
  }
}

TEST(VC1EncoderFilter, FullHdYuy2BecomesAnI420Picture) {
  TestEngineInstaller engine;
  const LONG w = 1920, h = 1080;
  StreamSpec input{VideoType(MEDIASUBTYPE_YUY2, 16, w, h), {}, 2, 0};
  Packet p;
  p.data.assign(w * h * 2, 0);
  for (size_t i = 0; i < p.data.size(); i += 4) p.data[i] = p.data[i + 2] = 0x41;  // luma; chroma 0
  p.stop = 400000;
  input.packets.push_back(p);
  Rig rig(input, 2);
  ASSERT_EQ(rig.ConnectInput(), S_OK);
  ASSERT_EQ(rig.ConnectOutput(StreamType(MEDIASUBTYPE_WVC1)), S_OK);
  ASSERT_TRUE(rig.RunToEnd());
  auto samples = rig.sink->Samples();
  ASSERT_EQ(samples.size(), 1u);
  ASSERT_EQ(samples[0].size(), 4u + w * h * 3 / 2);
  EXPECT_EQ(samples[0][4 + w * h - 1], 0x41);  // last luma byte
  EXPECT_EQ(samples[0][4 + w * h], 0);         // first chroma byte
}

TEST(VC1EncoderFilter, SampleShorterThanAPictureIsDropped) {
  TestEngineInstaller engine;
  const LONG w = 16, h = 16;
  StreamSpec input{VideoType(MEDIASUBTYPE_YUY2, 16, w, h), {}, 4, w * h * 2};
  for (size_t size : {size_t(100), size_t(w * h * 2)}) {
    Packet p;
    p.data.assign(size, 0x50);
    p.stop = 400000;
    input.packets.push_back(p);
  }
  Rig rig(input, 2);
  ASSERT_EQ(rig.ConnectInput(), S_OK);
  ASSERT_EQ(rig.ConnectOutput(StreamType(MEDIASUBTYPE_WVC1)), S_OK);
  ASSERT_TRUE(rig.RunToEnd());
  auto samples = rig.sink->Samples();
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].size(), 4u + w * h * 3 / 2);
}

// End of stream: every queued picture is coded and what the engine still holds is delivered; every
// encode call is told the output buffer's capacity, not the size of the previous frame.
TEST(VC1EncoderFilter, EndOfStreamDeliversEverythingAndEncodeGetsTheCapacity) {
  TestEngineInstaller engine;
  EngineLog().delay = 2;
  const LONG w = 64, h = 32;
  StreamSpec input{VideoType(MEDIASUBTYPE_YUY2, 16, w, h), {}, 4, 0};
  const int frames = 12;  // more than the queue holds
  for (int i = 0; i < frames; ++i) {
    Packet p;
    p.data.assign(w * h * 2, static_cast<uint8_t>(i * 10));
    p.start = i * 400000LL;
    p.stop = p.start + 400000;
    input.packets.push_back(p);
  }
  Rig rig(input, 2);
  ASSERT_EQ(rig.ConnectInput(), S_OK);
  ASSERT_EQ(rig.ConnectOutput(StreamType(MEDIASUBTYPE_WVC1)), S_OK);
  ASSERT_TRUE(rig.RunToEnd());

  auto samples = rig.sink->Samples();
  ASSERT_EQ(samples.size(), static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    int32_t index = -1;
    ASSERT_EQ(samples[i].size(), 4u + w * h * 3 / 2);
    std::memcpy(&index, samples[i].data(), 4);
    EXPECT_EQ(index, i);
    EXPECT_EQ(samples[i][4], static_cast<uint8_t>(i * 10));  // a luma byte of that picture
  }
  const std::vector<int> capacities = EngineLog().capacities;
  ASSERT_GE(capacities.size(), static_cast<size_t>(frames));
  for (int capacity : capacities) EXPECT_EQ(capacity, w * h * 2);  // the YUY2 sample is the larger buffer
  EXPECT_EQ(EngineLog().starts, 1);
  EXPECT_EQ(EngineLog().ends, 1);
}

// An output pin whose peer offers IStream (the File Writer) gets the coded bytes written into that
// stream, one frame after another, including what the engine held at the end.
TEST(VC1EncoderFilter, StreamPeerReceivesTheRawElementaryStream) {
  TestEngineInstaller engine;
  EngineLog().delay = 1;
  const LONG w = 16, h = 16;
  const size_t picture = w * h * 3 / 2;
  StreamSpec input{VideoType(MEDIASUBTYPE_I420, 12, w, h), {}, 4, 0};
  std::vector<uint8_t> expected;
  for (int32_t i = 0; i < 3; ++i) {
    Packet p;
    p.data.assign(picture, static_cast<uint8_t>(0x30 + i));
    p.start = i * 400000LL;
    p.stop = p.start + 400000;
    input.packets.push_back(p);
    const uint8_t* index = reinterpret_cast<const uint8_t*>(&i);
    expected.insert(expected.end(), index, index + 4);
    expected.insert(expected.end(), p.data.begin(), p.data.end());
  }
  Rig rig(input, 2);
  IBaseFilter* writer = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&writer)),
            S_OK);
  char pattern[] = "/tmp/mc_vc1_stream_XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string path = pattern;
  IFileSinkFilter* fileSink = nullptr;
  ASSERT_EQ(writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&fileSink)), S_OK);
  EXPECT_EQ(fileSink->SetFileName(std::wstring(path.begin(), path.end()).c_str(), nullptr), S_OK);
  fileSink->Release();
  ASSERT_EQ(rig.graph.Add(writer, L"writer"), S_OK);
  ASSERT_EQ(rig.ConnectInput(), S_OK);
  CMediaType stream = StreamType(MEDIASUBTYPE_WVC1);
  ASSERT_EQ(rig.graph.Connect(rig.encoder->GetPin(1), filtertest::PinOf(writer, 0), &stream), S_OK);
  ASSERT_EQ(rig.graph.Control()->Run(), S_OK);
  EXPECT_TRUE(rig.graph.WaitForEvent(EC_COMPLETE, 20000));
  rig.graph.Control()->Stop();
  writer->Release();

  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  EXPECT_EQ(written, expected);
}

// The queue holds ten pictures: the next Receive waits until the worker takes one, and a stop releases a
// Receive that waits.
TEST(VC1EncoderFilter, FullQueueHoldsReceiveUntilTheWorkerTakesOneOrTheFilterStops) {
  TestEngineInstaller engine;
  EngineLog().gated = true;
  const LONG w = 16, h = 16;
  Rig rig({VideoType(MEDIASUBTYPE_I420, 12, w, h), {}, 4, 0}, 2);
  ASSERT_EQ(rig.ConnectInput(), S_OK);
  ASSERT_EQ(rig.ConnectOutput(StreamType(MEDIASUBTYPE_WVC1)), S_OK);
  ASSERT_EQ(rig.encoder->Pause(), S_OK);

  auto receive = [&] {
    auto* sample = new CBufferedMediaSample(w * h * 3 / 2, 0);
    sample->AddRef();
    REFERENCE_TIME start = 0, stop = 400000;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(w * h * 3 / 2);
    HRESULT hr = rig.encoder->Receive(sample);
    sample->Release();
    return hr;
  };
  ASSERT_EQ(receive(), S_OK);
  ASSERT_TRUE(EngineLog().WaitEntered(1));  // the worker holds the first picture in the engine
  for (int i = 0; i < 10; ++i) ASSERT_EQ(receive(), S_OK);

  auto waiting = std::async(std::launch::async, receive);
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EngineLog().Permit(1);  // the worker takes the next picture: room for the waiting one
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), S_OK);
  ASSERT_TRUE(EngineLog().WaitEntered(2));

  auto blocked = std::async(std::launch::async, receive);
  EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  auto stopping = std::async(std::launch::async, [&] { return rig.encoder->Stop(); });
  ASSERT_EQ(blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(blocked.get(), S_OK);
  EngineLog().OpenGate();  // the worker finishes the picture in hand and ends
  ASSERT_EQ(stopping.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(stopping.get(), S_OK);
  EXPECT_EQ(EngineLog().entered, 2);  // the queued rest was dropped at the stop
}

// The kit's own engine cannot code pictures: the encoder refuses the connection with a failure, so the
// graph that needs it cannot be built and nothing runs.
TEST(VC1EncoderFilter, KitEngineRefusesTheConnectionCleanly) {
  for (int profile : {1, 2}) {
    SCOPED_TRACE(profile);
    Rig rig({VideoType(MEDIASUBTYPE_I420, 12, 640, 360), {}, 4, 0}, profile);
    EXPECT_TRUE(FAILED(rig.ConnectInput()));
    EXPECT_FALSE(rig.encoder->HasEngine());
    IPin* connected = nullptr;
    EXPECT_EQ(rig.encoder->GetPin(0)->ConnectedTo(&connected), VFW_E_NOT_CONNECTED);
    CMediaType input = VideoType(MEDIASUBTYPE_I420, 12, 640, 360);
    EXPECT_EQ(rig.encoder->SetMediaType(PINDIR_INPUT, &input), E_FAIL);
  }
}

}  // namespace
