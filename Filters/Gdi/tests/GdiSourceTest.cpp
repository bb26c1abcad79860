/*
 * Runs a GDI source in a graph and checks each pixel and the times of the frames that the sink
 * collects. The source draws a red square that moves one pixel to the right per frame, so a lost,
 * repeated or reordered frame shows up as a square in the wrong place. It ends the stream itself
 * by returning S_FALSE after the last frame. A final check calls FillBuffer directly with a sample
 * that has no bitmap.
 */
#include <gtest/gtest.h>

#include <DirectShow/FilterGraph.h>
#include <GdiFilters/CGDISourceFilter.h>
#include <MediaRuntime/CBufferedMediaSample.h>

#include "TestSampleSink.h"
#include "TestMediaSources.h"

namespace {

// {7F8091A2-B3C4-45D6-97E8-F90A1B2C3D5F}
DEFINE_GUID(CLSID_TestGdiSource, 0x7F8091A2, 0xB3C4, 0x45D6, 0x97, 0xE8, 0xF9, 0x0A, 0x1B, 0x2C, 0x3D, 0x5F);

const int kWidth = 16, kHeight = 8, kFrames = 6;

// Draws frame n black with a red 2 x 2 square whose left edge is at x = n, one row below the top.
class CSquareSource : public CGDISourceFilter {
 public:
  explicit CSquareSource(HRESULT* phr) : CGDISourceFilter(TEXT("Square source"), nullptr, CLSID_TestGdiSource, phr) {}

  HRESULT GetMediaType(CBaseSourcePin* pin, int position, CMediaType* type) override {
    HRESULT hr = CGDISourceFilter::GetMediaType(pin, position, type);
    if (FAILED(hr)) return hr;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    VIDEOINFOHEADER vih{};
    // In units of 100 ns, so 10 ms per frame.
    vih.AvgTimePerFrame = 100000;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = kWidth;
    vih.bmiHeader.biHeight = kHeight;  // bottom-up
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 32;
    // 16 x 8 x 4 = 512 bytes; rows of 32-bit pixels need no padding.
    vih.bmiHeader.biSizeImage = kWidth * kHeight * 4;
    type->SetType(&MEDIATYPE_Video);
    type->SetSubtype(&MEDIASUBTYPE_RGB32);
    type->SetFormatType(&FORMAT_VideoInfo);
    type->SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof(vih));
    type->SetSampleSize(vih.bmiHeader.biSizeImage);
    return S_OK;
  }

  HRESULT FillBitmap(HBITMAP bitmap, HDC dc, const BITMAPINFOHEADER* header) override {
    // FillBuffer hands this S_FALSE on unchanged, which ends the stream after kFrames samples.
    if (m_next >= kFrames) return S_FALSE;
    if (!bitmap || !dc || !header || header->biWidth != kWidth) return E_UNEXPECTED;
    // Buffers are used again, so the square of an earlier frame has to be wiped first.
    if (!PatBlt(dc, 0, 0, kWidth, kHeight, BLACKNESS)) return E_FAIL;
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // FillRect leaves out the right and bottom edges: for frame 5 the rectangle {5, 1, 7, 3}
    // covers x 5 to 6 and y 1 to 2.
    const RECT square = {m_next, 1, m_next + 2, 3};
    FillRect(dc, &square, red);
    DeleteObject(red);
    ++m_next;
    return S_OK;
  }

 private:
  // Counts only frames drawn without error and is not reset, so one source object delivers its
  // frames once.
  int m_next = 0;
};

TEST(GdiSource, SinkSeesTheDrawnFramesInPlaceAndInTime) {
  McRegisterStreamingClasses();
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
  IMediaControl* control = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  HRESULT hr = S_OK;
  CSquareSource* source = new CSquareSource(&hr);
  source->AddRef();
  CTestSampleSink* sink = CTestSampleSink::Create(MEDIATYPE_Video);
  graph->AddFilter(source, L"Source");
  graph->AddFilter(sink, L"Sink");
  ASSERT_EQ(source->GetPinCount(), 1);
  EXPECT_STREQ(static_cast<CBasePin*>(source->GetPin(0))->Name(), L"Out");
  // 1 is the id that CreatePins gives the only output pin.
  EXPECT_EQ(source->FindPinById(1), source->GetPin(0));
  IPin* out = PinOf(source, 0);
  IPin* in = PinOf(sink, 0);
  ASSERT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  EXPECT_TRUE(sink->WaitForEnd(10000));
  control->Stop();

  const auto samples = sink->Samples();
  ASSERT_EQ(samples.size(), size_t(kFrames));
  // Starting from 0 also requires the first frame to begin at time 0.
  REFERENCE_TIME previousStop = 0;
  for (int n = 0; n < kFrames; ++n) {
    const auto& s = samples[size_t(n)];
    ASSERT_EQ(s.data.size(), size_t(kWidth * kHeight * 4));
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // The picture's top row is the last row in memory.
        const BYTE* p = &s.data[size_t(((kHeight - 1 - y) * kWidth + x) * 4)];
        // The same half-open bounds as the rectangle drawn. Pixels are stored blue, green, red, so
        // only p[2] may be 0xFF. For frame 0, the pixel at x = 0, y = 1 is at byte (6 x 16 + 0) x
        // 4 = 384.
        const bool inSquare = x >= n && x < n + 2 && y >= 1 && y < 3;
        ASSERT_EQ(p[2], inSquare ? 0xFF : 0x00) << "frame " << n << " at " << x << "," << y;
        ASSERT_EQ(p[1], 0x00) << "frame " << n << " at " << x << "," << y;
        ASSERT_EQ(p[0], 0x00) << "frame " << n << " at " << x << "," << y;
      }
    }
    // Each frame starts where the previous one stopped.
    EXPECT_EQ(s.start, previousStop) << "frame " << n;
    EXPECT_GT(s.stop, s.start) << "frame " << n;
    previousStop = s.stop;
  }

  // A sample that is not a DIB section cannot be drawn into.
  CBufferedMediaSample* plain = new CBufferedMediaSample(16, 0);
  plain->AddRef();
  // The interface query fails before FillBitmap is reached, so the result is E_NOINTERFACE and not
  // the S_FALSE of a source that has run out of frames.
  EXPECT_EQ(source->FillBuffer(source->FindPinById(1), plain), E_NOINTERFACE);
  plain->Release();

  out->Release();
  in->Release();
  control->Release();
  graph->Release();
  source->Release();
  sink->Release();
}

}  // namespace
