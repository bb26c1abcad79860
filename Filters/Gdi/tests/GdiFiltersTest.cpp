/*
 * Tests the GDI allocator on its own and then the transform filter inside a running graph. The
 * allocator tests set a media type, then the properties, then commit and take a sample, which is
 * the order the allocator needs. They check sizes and that GDI drawing shows up in the sample's
 * memory. The graph test pushes three small frames through a subclass that inverts them, and looks
 * at chosen pixels of what reaches the sink.
 */
#include <gtest/gtest.h>

#include <DirectShow/FilterGraph.h>
#include <GdiFilters/CGDIAllocator.h>
#include <GdiFilters/CGDITransformFilter.h>

#include "TestMediaSources.h"
#include "TestSampleSink.h"

namespace {

// Builds a video type around a zeroed VIDEOINFOHEADER. A sizeImage of 0 is passed on as it is,
// which lets tests make the allocator work out the size itself.
CMediaType VideoType(const GUID& subtype, int width, int height, WORD bits, DWORD sizeImage) {
  CMediaType type;
  type.SetType(&MEDIATYPE_Video);
  type.SetSubtype(&subtype);
  type.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER vih{};
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = width;
  vih.bmiHeader.biHeight = height;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = bits;
  vih.bmiHeader.biSizeImage = sizeImage;
  type.SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof(vih));
  return type;
}

// Holds the allocator through both of its interfaces and releases both at the end of the test, so
// samples must be released before it goes out of scope.
struct Allocator {
  Allocator() {
    EXPECT_EQ(CreateGDIAllocator(&alloc), S_OK);
    alloc->QueryInterface(IID_IImageAllocator, reinterpret_cast<void**>(&image));
  }
  ~Allocator() {
    image->Release();
    alloc->Release();
  }
  IMemAllocator* alloc = nullptr;
  IImageAllocator* image = nullptr;
};

TEST(GdiAllocator, BufferSizeFollowsThePicture) {
  Allocator a;
  ALLOCATOR_PROPERTIES want{1, 2000000, 1, 0}, got{};
  // Without a media type there is no picture to size the buffers by.
  EXPECT_EQ(a.alloc->SetProperties(&want, &got), VFW_E_NOT_CONNECTED);
  CMediaType rgb32 = VideoType(MEDIASUBTYPE_RGB32, 640, 480, 32, 1228800);
  ASSERT_EQ(a.image->SetMediaType(&rgb32), S_OK);
  // 640 x 480 x 4 is 1228800 bytes, so this request is one byte short of a picture and must fail.
  want.cbBuffer = 1228799;
  EXPECT_EQ(a.alloc->SetProperties(&want, &got), E_INVALIDARG);
  want.cbBuffer = 2000000;
  EXPECT_EQ(a.alloc->SetProperties(&want, &got), S_OK);
  // A request that is too large is not an error: it is cut down to exactly one picture.
  EXPECT_EQ(got.cbBuffer, 1228800);
  CMediaType rgb24 = VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24, 0);
  ASSERT_EQ(a.image->SetMediaType(&rgb24), S_OK);
  EXPECT_EQ(a.alloc->SetProperties(&want, &got), S_OK);
  // With no image size given, the size comes from the dimensions: 640 x 3 = 1920 bytes a row,
  // already a multiple of 4, times 480 rows.
  EXPECT_EQ(got.cbBuffer, 921600);
  CMediaType rgb565 = VideoType(MEDIASUBTYPE_RGB565, 640, 480, 16, 0);
  EXPECT_EQ(a.image->SetMediaType(&rgb565), VFW_E_TYPE_NOT_ACCEPTED);
}

TEST(GdiAllocator, SamplesAreDibSections) {
  Allocator a;
  CMediaType rgb32 = VideoType(MEDIASUBTYPE_RGB32, 8, 4, 32, 128);
  ASSERT_EQ(a.image->SetMediaType(&rgb32), S_OK);
  ALLOCATOR_PROPERTIES want{2, 128, 1, 0}, got{};
  ASSERT_EQ(a.alloc->SetProperties(&want, &got), S_OK);
  ASSERT_EQ(a.alloc->Commit(), S_OK);
  IMediaSample* sample = nullptr;
  ASSERT_EQ(a.alloc->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  IGDIMediaSample* gdi = nullptr;
  ASSERT_EQ(sample->QueryInterface(IID_IGDIMediaSample, reinterpret_cast<void**>(&gdi)), S_OK);
  // Both outputs are optional, so asking for neither still succeeds.
  EXPECT_EQ(gdi->GetBitmap(nullptr, nullptr), S_OK);
  HDC dc = nullptr;
  ASSERT_EQ(gdi->CreateMemoryDC(&dc), S_OK);
  // Drawing into the DC lands in the sample's buffer.
  EXPECT_TRUE(PatBlt(dc, 0, 0, 8, 4, WHITENESS));
  // GDI may still hold the PatBlt in its batch; without the flush the bytes read below could be
  // old.
  gdi->FlushGdi();
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  EXPECT_EQ(sample->GetSize(), 128);
  EXPECT_EQ(data[0], 0xFF);
  // Byte 124 starts the last of the 32 pixels, so together with byte 0 it shows that the fill
  // reached both ends of the buffer.
  EXPECT_EQ(data[127 - 3], 0xFF);
  // The DC has the sample's bitmap selected, so it is deleted while the sample is still held.
  DeleteDC(dc);
  gdi->Release();
  sample->Release();
  a.alloc->Decommit();
}

// A picture type without biSizeImage still makes samples: of the DIB's size.
TEST(GdiAllocator, SamplesOfATypeWithoutImageSize) {
  Allocator a;
  // The negative height makes the picture top-down; the size must still come out positive, 4 rows
  // x 24 bytes = 96.
  CMediaType rgb24 = VideoType(MEDIASUBTYPE_RGB24, 7, -4, 24, 0);  // rows of 21 bytes padded to 24
  ASSERT_EQ(a.image->SetMediaType(&rgb24), S_OK);
  ALLOCATOR_PROPERTIES want{1, 96, 1, 0}, got{};
  ASSERT_EQ(a.alloc->SetProperties(&want, &got), S_OK);
  EXPECT_EQ(got.cbBuffer, 96);
  ASSERT_EQ(a.alloc->Commit(), S_OK);
  IMediaSample* sample = nullptr;
  ASSERT_EQ(a.alloc->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(sample->GetSize(), 96);
  sample->Release();
  a.alloc->Decommit();
}

// {6F708192-A3B4-45C6-D7E8-F90A1B2C3D4E}
DEFINE_GUID(CLSID_TestGdiInvert, 0x6F708192, 0xA3B4, 0x45C6, 0xD7, 0xE8, 0xF9, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E);

// Copies the picture inverted and draws a white square in its corner.
class CInvertBlit : public CGDITransformFilter {
 public:
  CInvertBlit() : CGDITransformFilter(TEXT("GDI invert"), nullptr, CLSID_TestGdiInvert) {}
  HRESULT CheckInputType(const CMediaType* type) override {
    return *type->Subtype() == MEDIASUBTYPE_RGB32 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
  // Offers one output type, a copy of the input's, so the input pin has to be connected first.
  HRESULT GetMediaType(int position, CMediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = m_pInput->CurrentMediaType();
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 2;
    // The size comes from the output type already agreed on. The output pin has given that type to
    // the allocator before this call, as SetProperties requires.
    request->cbBuffer = static_cast<long>(m_pOutput->CurrentMediaType().GetSampleSize());
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
  }
  HRESULT TransformBitmap(HBITMAP, HDC inDC, const BITMAPINFOHEADER* inHeader, HBITMAP, HDC outDC,
                          const BITMAPINFOHEADER*) override {
    // The height may be negative for top-down pictures, while BitBlt needs the number of rows.
    // NOTSRCCOPY writes the inverse of each source pixel.
    if (!BitBlt(outDC, 0, 0, inHeader->biWidth, std::abs(inHeader->biHeight), inDC, 0, 0, NOTSRCCOPY)) return E_FAIL;
    // Drawn after the copy, which would otherwise cover the square.
    return PatBlt(outDC, 0, 0, 2, 2, WHITENESS) ? S_OK : E_FAIL;
  }
};

TEST(GdiTransform, SubclassDrawsIntoTheOutputFrame) {
  McRegisterStreamingClasses();
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
  IMediaControl* control = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  CTestMediaSource::Options options;
  options.count = 3;
  options.width = 8;
  options.height = 4;
  CTestMediaSource* source = CTestMediaSource::Create(options);
  CInvertBlit* blit = new CInvertBlit();
  // The filter starts with no references; this one keeps it alive until the Release at the end,
  // whatever the graph does with its own.
  blit->AddRef();
  CTestSampleSink* sink = CTestSampleSink::Create(MEDIATYPE_Video);
  graph->AddFilter(source, L"Source");
  graph->AddFilter(blit, L"Blit");
  graph->AddFilter(sink, L"Sink");
  IPin* pins[4] = {PinOf(source, 0), PinOf(blit, 0), PinOf(blit, 1), PinOf(sink, 0)};
  // Upstream first: the blit's output type is copied from its connected input.
  ASSERT_EQ(graph->ConnectDirect(pins[0], pins[1], nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(pins[2], pins[3], nullptr), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  EXPECT_TRUE(sink->WaitForEnd(10000));
  control->Stop();
  const auto samples = sink->Samples();
  ASSERT_EQ(samples.size(), 3u);
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(samples[i].data.size(), 8u * 4 * 4);
    // Bottom-up rows: the square at the top left is in the last two rows.
    const BYTE* topLeft = &samples[i].data[3 * 8 * 4];
    // Memory row 0 is the bottom of the picture, so byte 28 is its pixel at x = 7, well away from
    // the white square.
    const BYTE* bottomRight = &samples[i].data[7 * 4];
    EXPECT_EQ(topLeft[0], 0xFF) << "frame " << i;
    // Frame i is expected to arrive filled with the value i + 1, so frame 0 becomes 0xFE and frame
    // 2 becomes 0xFC.
    EXPECT_EQ(bottomRight[0], BYTE(~BYTE(i + 1))) << "frame " << i;
    EXPECT_EQ(bottomRight[2], BYTE(~BYTE(i + 1))) << "frame " << i;
  }
  for (IPin* pin : pins) pin->Release();
  control->Release();
  graph->Release();
  source->Release();
  blit->Release();
  sink->Release();
}

}  // namespace
