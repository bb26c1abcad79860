// The AVI Decompressor found by intelligent connect behind a compressor, and the Colour Space
// Converter between a YUV source pin and an RGB32 renderer.
#include <DirectShow/AmVideo.h>
#include <DirectShow/BaseClasses/CMediaType.h>
#include <SystemFilters/SystemFilterIds.h>
#include <gtest/gtest.h>

#include <cstring>

#include "GraphHelpers.h"
#include "TestMedia.h"
#include "TestPushSource.h"
#include "TestSinks.h"

using namespace systest;

namespace {

// Compares the class ID of each filter in the graph with the one wanted and stops at the first
// match.
bool InGraph(IGraphBuilder* graph, REFCLSID clsid) {
  IEnumFilters* filters = nullptr;
  graph->EnumFilters(&filters);
  IBaseFilter* f = nullptr;
  bool found = false;
  // Testing found first keeps Next from fetching another filter after a match. Each filter fetched
  // is released inside the loop, the matching one included.
  while (!found && filters->Next(1, &f, nullptr) == S_OK) {
    CLSID id{};
    f->GetClassID(&id);
    found = IsEqualGUID(id, clsid);
    f->Release();
  }
  filters->Release();
  return found;
}

// Without a reference clock nothing waits for a sample's presentation time, so the pictures go
// through as fast as the filters can handle them.
void NoClock(IGraphBuilder* graph) {
  IMediaFilter* mf = nullptr;
  graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  mf->SetSyncSource(nullptr);
  mf->Release();
}

}  // namespace

TEST(AviDecompressor, JoinsACompressorToAnRgbRenderer) {
  TestGraph graph;
  NoClock(graph.builder);
  PushSettings s;
  s.audio = false;
  s.frames = 8;
  IBaseFilter* source = AsFilter(new CTestPushSource(s));
  IBaseFilter* compressor = CreateFilter(CLSID_McMjpegCompressor);
  // The typed pointer is kept for Pictures(), which IBaseFilter does not have. It is the same
  // object as sink and must not be used once sink is released.
  auto* sinkObject = new CTestVideoSink();
  IBaseFilter* sink = AsFilter(sinkObject);
  ASSERT_NE(compressor, nullptr);
  graph.builder->AddFilter(source, L"Source");
  graph.builder->AddFilter(compressor, L"Compressor");
  graph.builder->AddFilter(sink, L"Sink");
  IPin* out = FindPin(source, PINDIR_OUTPUT);
  IPin* in = FindPin(compressor, PINDIR_INPUT);
  // ConnectDirect puts no filter in between, so the source has to feed the compressor itself.
  ASSERT_EQ(graph.builder->ConnectDirect(out, in, nullptr), S_OK);
  out->Release();
  in->Release();
  out = FindPin(compressor, PINDIR_OUTPUT);
  in = FindPin(sink, PINDIR_INPUT);
  // Connect, unlike ConnectDirect, may add filters between the two pins. That is what brings the
  // decompressor into the graph.
  ASSERT_EQ(graph.builder->Connect(out, in), S_OK);
  out->Release();
  in->Release();
  EXPECT_TRUE(InGraph(graph.builder, CLSID_AVIDec));

  ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
  ASSERT_TRUE(graph.WaitForEvent(EC_COMPLETE, 20000));
  graph.control->Stop();
  auto pictures = sinkObject->Pictures();
  ASSERT_EQ(pictures.size(), 8u);
  // Four bytes a pixel, rows from the top down, to match the sink's topDown pictures.
  std::vector<uint8_t> sent(size_t(s.width) * s.height * 4);
  for (size_t i = 0; i < pictures.size(); ++i) {
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        // The source's pattern depends on the picture number, so a lost or reordered picture shows
        // up as a difference. At width 64, pixel x = 2, y = 1 goes to byte (64 + 2) * 4 = 264.
        const uint32_t p = PatternPixel(int(i), x, y);
        std::memcpy(&sent[(size_t(y) * s.width + x) * 4], &p, 4);
      }
    // Motion JPEG is lossy, so the mean difference is bounded instead of the bytes being compared.
    EXPECT_LT(MeanDifference(pictures[i].topDown.data(), sent.data(), sent.size(), true), 12.0) << "picture " << i;
    // Start times must survive both filters unchanged: picture 3 starts at 3 * frameTime.
    EXPECT_EQ(pictures[i].start, REFERENCE_TIME(i) * s.frameTime);
  }
  source->Release();
  compressor->Release();
  sink->Release();
}

TEST(ColourSpaceConverter, TurnsYuvPicturesIntoUprightRgb) {
  ScratchDir dir;
  const std::string path = dir.Path("clip.avi");
  // FFV1 is lossless, so the file adds no compression error to the comparison.
  ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=96x64:rate=10:duration=1 -c:v ffv1 '" + path + "'"));
  size_t frames = 0;
  std::vector<uint8_t> reference = DecodeVideo(path, 96, 64, &frames);
  ASSERT_EQ(frames, 10u);

  // Each layout gets a graph and filters of its own, so no connection is left over from the layout
  // before.
  for (const GUID* subtype : {&MEDIASUBTYPE_I420, &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_NV12}) {
    TestGraph graph;
    NoClock(graph.builder);
    IBaseFilter* source = nullptr;
    ASSERT_EQ(graph.builder->AddSourceFilter(Wide(path).c_str(), L"Source", &source), S_OK);
    IBaseFilter* converter = CreateFilter(CLSID_Colour);
    ASSERT_NE(converter, nullptr);
    auto* sinkObject = new CTestVideoSink();
    IBaseFilter* sink = AsFilter(sinkObject);
    graph.builder->AddFilter(converter, L"Converter");
    graph.builder->AddFilter(sink, L"Sink");
    // The source's pin in the YUV layout asked for.
    IPin* out = FindPin(source, PINDIR_OUTPUT);
    IEnumMediaTypes* types = nullptr;
    out->EnumMediaTypes(&types);
    AM_MEDIA_TYPE* mt = nullptr;
    AM_MEDIA_TYPE* wanted = nullptr;
    // Each type returned belongs to the caller. The first match is kept for the connection and the
    // rest are freed here, later matches included.
    while (types->Next(1, &mt, nullptr) == S_OK) {
      if (!wanted && IsEqualGUID(mt->subtype, *subtype)) wanted = mt;
      else DeleteMediaType(mt);
    }
    types->Release();
    ASSERT_NE(wanted, nullptr);
    IPin* in = FindPin(converter, PINDIR_INPUT);
    // Passing the type forces this layout; with null the pins could settle on another one and the
    // test would not cover the layout it names.
    ASSERT_EQ(graph.builder->ConnectDirect(out, in, wanted), S_OK);
    DeleteMediaType(wanted);
    out->Release();
    in->Release();
    out = FindPin(converter, PINDIR_OUTPUT);
    in = FindPin(sink, PINDIR_INPUT);
    // A direct connection again, so the conversion to the sink's format can only be the
    // converter's work.
    ASSERT_EQ(graph.builder->ConnectDirect(out, in, nullptr), S_OK);
    out->Release();
    in->Release();

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(graph.WaitForEvent(EC_COMPLETE, 20000));
    graph.control->Stop();
    auto pictures = sinkObject->Pictures();
    ASSERT_EQ(pictures.size(), 10u);
    // One RGB32 picture is 96 * 64 * 4 = 24576 bytes, so picture i of the reference starts at i *
    // 24576.
    const size_t size = size_t(96) * 64 * 4;
    // Chroma subsampling costs a little; a flipped picture costs far more.
    for (size_t i = 0; i < pictures.size(); ++i)
      EXPECT_LT(MeanDifference(pictures[i].topDown.data(), reference.data() + i * size, size, true), 8.0)
          << "picture " << i;
    source->Release();
    converter->Release();
    sink->Release();
  }
}
