// The converter as a filter: the types it offers, what it refuses, and pictures streamed through a
// graph from a test source to a test sink.
#include <ColorSpace/CBrixColorSpace.h>
#include <DirectShow/AmVideo.h>
#include <DirectShow/BaseClasses/CBaseAllocator.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <gtest/gtest.h>

#include "support/GraphFixture.h"
#include "support/PacketSource.h"
#include "support/SampleSink.h"

namespace {

using filtertest::Graph;
using filtertest::Packet;
using filtertest::PacketSource;
using filtertest::SampleSink;
using filtertest::StreamSpec;

// Builds an uncompressed video type whose format block is zeroed first, so the source and target
// rectangles and, for VIDEOINFOHEADER2, the aspect ratio stay empty unless a filter fills them in.
// Every picture lasts 400000 units of 100 ns, which is 40 ms.
CMediaType VideoType(const GUID& subtype, DWORD compression, WORD bits, LONG width, LONG height, bool info2 = false) {
  CMediaType mt;
  mt.InitMediaType();
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = subtype;
  BITMAPINFOHEADER* bih;
  if (info2) {
    mt.formattype = FORMAT_VideoInfo2;
    auto* v = reinterpret_cast<VIDEOINFOHEADER2*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    std::memset(v, 0, sizeof(*v));
    v->AvgTimePerFrame = 400000;
    bih = &v->bmiHeader;
  } else {
    mt.formattype = FORMAT_VideoInfo;
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    std::memset(v, 0, sizeof(*v));
    v->AvgTimePerFrame = 400000;
    bih = &v->bmiHeader;
  }
  bih->biSize = sizeof(BITMAPINFOHEADER);
  bih->biWidth = width;
  bih->biHeight = height;
  bih->biPlanes = 1;
  bih->biBitCount = bits;
  bih->biCompression = compression;
  // The 64-bit product cannot overflow before the division, and abs() keeps the size positive for
  // a negative (top-down) height. Rows are not padded: 720 x 576 at 12 bits gives 414720 * 12 / 8
  // = 622080 bytes.
  bih->biSizeImage = DWORD(int64_t(width) * std::abs(height) * bits / 8);
  mt.SetSampleSize(bih->biSizeImage);
  return mt;
}

// Any format type other than FORMAT_VideoInfo2 is read as VIDEOINFOHEADER, so the type must carry
// one of these two format blocks.
const BITMAPINFOHEADER* Header(const CMediaType& mt) {
  if (mt.formattype == FORMAT_VideoInfo2) return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
  return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
}

// Puts source, converter and sink into one graph but leaves the pins unconnected, so each test
// chooses which connections to make and checks their results.
struct Chain {
  Graph graph;
  PacketSource* source = nullptr;
  CBrixColorSpace* converter = nullptr;
  SampleSink* sink = nullptr;

  Chain(const StreamSpec& input, const CMediaType& accepted) {
    HRESULT hr = S_OK;
    source = new PacketSource({input});
    // Base class objects start with a count of zero. This reference keeps the filter alive
    // whatever the graph does with its own, and the destructor gives it back.
    source->AddRef();
    converter = static_cast<CBrixColorSpace*>(CBrixColorSpace::CreateInstance(nullptr, &hr));
    converter->AddRef();
    sink = new SampleSink(accepted);
    sink->AddRef();
    EXPECT_EQ(graph.Add(source, L"source"), S_OK);
    EXPECT_EQ(graph.Add(converter, L"converter"), S_OK);
    EXPECT_EQ(graph.Add(sink, L"sink"), S_OK);
  }
  // Streaming stops before any reference is dropped. The graph member is destroyed after this
  // body, so the filters last until the graph lets go of them too.
  ~Chain() {
    graph.Control()->Stop();
    sink->Release();
    converter->Release();
    source->Release();
  }
  IPin* ConverterIn() { return converter->GetPin(0); }
  IPin* ConverterOut() { return converter->GetPin(1); }
};

TEST(ColorSpaceFilter, OffersSixteenTypesOnceTheInputIsConnected) {
  // The graph never runs here, so the packet list stays empty; the source pin then asks for
  // buffers of 1 byte.
  StreamSpec input{VideoType(MEDIASUBTYPE_RGB32, BI_RGB, 32, 720, 576), {}, 8, 0};
  Chain chain(input, VideoType(MEDIASUBTYPE_NV12, MAKEFOURCC('N', 'V', '1', '2'), 12, 720, 576));
  CMediaType mt;
  // Without a connected input there is no picture size to build from, so even position 0 is an
  // invalid argument.
  EXPECT_EQ(chain.converter->GetMediaType(0, &mt), E_INVALIDARG);
  ASSERT_EQ(chain.graph.Connect(chain.source->Pin(0), chain.ConverterIn()), S_OK);
  // Valid positions are 0 to 15. Position 16 ends the enumeration with a success code, while a
  // negative one is an error.
  EXPECT_EQ(chain.converter->GetMediaType(16, &mt), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(chain.converter->GetMediaType(-1, &mt), E_INVALIDARG);

  ASSERT_EQ(chain.converter->GetMediaType(0, &mt), S_OK);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_NV12);
  EXPECT_EQ(Header(mt)->biBitCount, 12);
  EXPECT_EQ(Header(mt)->biHeight, 576);
  EXPECT_EQ(Header(mt)->biSizeImage, 622080u);
  EXPECT_EQ(mt.lSampleSize, 622080u);

  // Position 8 has the VIDEOINFOHEADER2 form. The input type carries no aspect ratio, so the
  // expected one follows from the picture size: 720 and 576 divided by 144 give 5 and 4.
  ASSERT_EQ(chain.converter->GetMediaType(8, &mt), S_OK);
  ASSERT_EQ(mt.formattype, FORMAT_VideoInfo2);
  const auto* v2 = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
  EXPECT_EQ(v2->dwPictAspectRatioX, 5u);
  EXPECT_EQ(v2->dwPictAspectRatioY, 4u);
  EXPECT_EQ(v2->rcSource.right, 720);
  EXPECT_EQ(v2->rcSource.bottom, 576);
}

// Asks the filter directly, with no graph or connection, because these checks depend only on the
// types passed in.
TEST(ColorSpaceFilter, RefusesSameLayoutsAndOtherMajorTypes) {
  HRESULT hr = S_OK;
  CBrixColorSpace* f = static_cast<CBrixColorSpace*>(CBrixColorSpace::CreateInstance(nullptr, &hr));
  f->AddRef();
  const CMediaType yuy2 = VideoType(MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 16, 64, 48);
  const CMediaType rgb24 = VideoType(MEDIASUBTYPE_RGB24, BI_RGB, 24, 64, 48);
  const CMediaType rgb32 = VideoType(MEDIASUBTYPE_RGB32, BI_RGB, 32, 64, 48);
  const CMediaType nv12 = VideoType(MEDIASUBTYPE_NV12, MAKEFOURCC('N', 'V', '1', '2'), 12, 64, 48);
  // The subtype says YUY2 while the compression code is YUYV; as an output for NV12 this pair must
  // still be accepted.
  const CMediaType yuyv = VideoType(MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', 'V'), 16, 64, 48);
  CMediaType audio;
  audio.InitMediaType();
  audio.majortype = MEDIATYPE_Audio;
  EXPECT_EQ(f->CheckTransform(&yuy2, &yuy2), VFW_E_TYPE_NOT_ACCEPTED);
  // The two RGB layouts differ in depth, yet a conversion between them is refused just like YUY2
  // to itself.
  EXPECT_EQ(f->CheckTransform(&rgb24, &rgb32), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(f->CheckTransform(&nv12, &yuyv), S_OK);
  EXPECT_EQ(f->CheckTransform(&nv12, &audio), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(f->CheckInputType(&audio), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(f->CheckInputType(nullptr), E_POINTER);
  EXPECT_EQ(f->CheckInputType(&rgb32), S_OK);
  f->Release();
}

// Compares what arrives at the sink, byte for byte, with the result of a separate ColorConverter
// fed the same pictures.
TEST(ColorSpaceFilter, StreamsRgb32PicturesAsNv12) {
  constexpr LONG W = 64, H = 48;
  StreamSpec input{VideoType(MEDIASUBTYPE_RGB32, BI_RGB, 32, W, H), {}, 4, 0};
  for (int i = 0; i < 5; ++i) {
    Packet p;
    p.data.resize(W * H * 4);
    // The picture number shifts the pattern, so a repeated or swapped picture shows up: the first
    // bytes of the five pictures are 0, 13, 26, 39 and 52.
    for (size_t k = 0; k < p.data.size(); ++k) p.data[k] = uint8_t(k * 7 + i * 13);
    p.start = i * 400000;
    p.stop = p.start + 400000;
    input.packets.push_back(p);
  }
  Chain chain(input, VideoType(MEDIASUBTYPE_NV12, MAKEFOURCC('N', 'V', '1', '2'), 12, W, H));
  ASSERT_EQ(chain.graph.Connect(chain.source->Pin(0), chain.ConverterIn()), S_OK);
  ASSERT_EQ(chain.graph.Connect(chain.ConverterOut(), chain.sink->Pin()), S_OK);
  // Both pins are connected by now, so input and output sizes are set. The positive RGB height
  // means a bottom-up picture, hence topDown is false.
  const ConversionGeometry g = chain.converter->Geometry();
  EXPECT_EQ(g.inputWidth, W);
  EXPECT_EQ(g.outputHeight, H);
  EXPECT_FALSE(g.topDown);

  ASSERT_EQ(chain.graph.Control()->Run(), S_OK);
  // The samples are complete only after the end of stream, which the source sends behind its last
  // packet; the wait gives up after ten seconds.
  ASSERT_TRUE(chain.sink->WaitForEnd(10000));
  const auto samples = chain.sink->Samples();
  // The loop below uses one index for samples and packets, so the counts must agree first.
  ASSERT_EQ(samples.size(), input.packets.size());
  ColorConverter reference;
  ASSERT_TRUE(reference.Select(PixelLayout::RGB32, PixelLayout::NV12));
  reference.Geometry() = ConversionGeometry{W, H, W, H, FALSE};
  for (size_t i = 0; i < samples.size(); ++i) {
    // NV12 takes 12 bits a pixel: 64 * 48 * 3 / 2 = 4608 bytes.
    std::vector<uint8_t> expected(W * H * 3 / 2);
    ASSERT_EQ(reference.Convert(input.packets[i].data.data(), input.packets[i].data.size(), expected.data(),
                                expected.size(), nullptr),
              S_OK);
    EXPECT_EQ(samples[i], expected) << "picture " << i;
  }
  // Pins refuse to disconnect while their filter is not stopped, so the graph stops first.
  chain.graph.Control()->Stop();
  // Disconnecting zeroes the geometry.
  chain.ConverterOut()->Disconnect();
  // Disconnect ends only the side it is called on, so the peer pin needs its own call.
  chain.sink->Pin()->Disconnect();
  EXPECT_EQ(chain.converter->Geometry().inputWidth, 0);
}

TEST(ColorSpaceFilter, RefusesAnOutputSmallerThanTheInput) {
  StreamSpec input{VideoType(MEDIASUBTYPE_RGB32, BI_RGB, 32, 64, 48), {}, 4, 0};
  const CMediaType small = VideoType(MEDIASUBTYPE_NV12, MAKEFOURCC('N', 'V', '1', '2'), 12, 32, 24);
  Chain chain(input, small);
  ASSERT_EQ(chain.graph.Connect(chain.source->Pin(0), chain.ConverterIn()), S_OK);
  // The sink compares no picture sizes and would take 32 x 24, so the refusal has to come from the
  // converter. Passing the type keeps the pins from agreeing on another one.
  EXPECT_TRUE(FAILED(chain.graph.Connect(chain.ConverterOut(), chain.sink->Pin(), &small)));
}

// Samples of a given buffer size from a memory pool of the test.
struct Pool {
  CMemAllocator* allocator;
  // The properties must be set before Commit, which allocates the two buffers; GetBuffer works
  // only on a committed allocator.
  explicit Pool(long size) {
    HRESULT hr = S_OK;
    allocator = new CMemAllocator(L"test pool", nullptr, &hr);
    allocator->AddRef();
    ALLOCATOR_PROPERTIES request{2, size, 1, 0}, actual{};
    allocator->SetProperties(&request, &actual);
    allocator->Commit();
  }
  ~Pool() {
    allocator->Decommit();
    allocator->Release();
  }
  // The caller owns the returned reference and must release it. With both buffers out, a further
  // call blocks until one comes back.
  IMediaSample* Get() {
    IMediaSample* s = nullptr;
    allocator->GetBuffer(&s, nullptr, nullptr, 0);
    return s;
  }
};

// Calls Transform directly on a connected but stopped chain, so the test decides the size and type
// of each output sample.
TEST(ColorSpaceFilter, TransformNeverOverrunsNorRunsWithoutARoutine) {
  constexpr LONG W = 64, H = 48;
  StreamSpec input{VideoType(MEDIASUBTYPE_RGB32, BI_RGB, 32, W, H), {}, 4, 0};
  Chain chain(input, VideoType(MEDIASUBTYPE_NV12, MAKEFOURCC('N', 'V', '1', '2'), 12, W, H));
  ASSERT_EQ(chain.graph.Connect(chain.source->Pin(0), chain.ConverterIn()), S_OK);
  ASSERT_EQ(chain.graph.Connect(chain.ConverterOut(), chain.sink->Pin()), S_OK);
  // The input picture needs 12288 bytes and the NV12 output 4608; the small pool has only 3072.
  Pool in(W * H * 4), good(W * H * 3 / 2), small(W * H);
  IMediaSample* pIn = in.Get();
  IMediaSample* pOut = good.Get();
  EXPECT_EQ(chain.converter->Transform(pIn, pOut), S_OK);
  EXPECT_EQ(pOut->GetActualDataLength(), W * H * 3 / 2);
  pOut->Release();
  pOut = small.Get();
  EXPECT_EQ(chain.converter->Transform(pIn, pOut), VFW_E_BUFFER_OVERFLOW);
  pOut->Release();
  // A downstream type change to 16-bit RGB has no routine: nothing is converted.
  pOut = good.Get();
  CMediaType rgb16 = VideoType(MEDIASUBTYPE_RGB32, BI_RGB, 16, W, H);
  // A media type attached to an output sample is how a downstream filter announces a new format,
  // so Transform has to look at it before converting.
  pOut->SetMediaType(&rgb16);
  EXPECT_EQ(chain.converter->Transform(pIn, pOut), VFW_E_TYPE_NOT_ACCEPTED);
  pOut->Release();
  pIn->Release();
}

// Replaces the 64 x 48 source by a 128 x 96 one while the converter's output stays connected, and
// expects the new size on that output as well.
TEST(ColorSpaceFilter, ANewInputSizeRenegotiatesTheConnectedOutput) {
  StreamSpec small{VideoType(MEDIASUBTYPE_RGB32, BI_RGB, 32, 64, 48), {}, 4, 0};
  Chain chain(small, VideoType(MEDIASUBTYPE_NV12, MAKEFOURCC('N', 'V', '1', '2'), 12, 64, 48));
  ASSERT_EQ(chain.graph.Connect(chain.source->Pin(0), chain.ConverterIn()), S_OK);
  ASSERT_EQ(chain.graph.Connect(chain.ConverterOut(), chain.sink->Pin()), S_OK);
  chain.source->Pin(0)->Disconnect();
  // Only the input connection is broken, at both of its ends; the sink stays connected.
  chain.ConverterIn()->Disconnect();

  PacketSource* large = new PacketSource({StreamSpec{VideoType(MEDIASUBTYPE_RGB32, BI_RGB, 32, 128, 96), {}, 4, 0}});
  // Chain knows only its own three filters, so this one needs its own reference and is removed and
  // released at the end of the test.
  large->AddRef();
  ASSERT_EQ(chain.graph.Add(large, L"large"), S_OK);
  // The sink accepts the larger picture because it checks the subtype and format type but not the
  // size.
  EXPECT_EQ(chain.graph.Connect(large->Pin(0), chain.ConverterIn()), S_OK);
  CMediaType out;
  ASSERT_EQ(chain.ConverterOut()->ConnectionMediaType(&out), S_OK);
  EXPECT_EQ(out.subtype, MEDIASUBTYPE_NV12);
  EXPECT_EQ(Header(out)->biWidth, 128);
  const ConversionGeometry g = chain.converter->Geometry();
  EXPECT_EQ(g.inputWidth, 128);
  EXPECT_EQ(g.outputWidth, 128);
  chain.graph.Builder()->RemoveFilter(large);
  large->Release();
}

}  // namespace
