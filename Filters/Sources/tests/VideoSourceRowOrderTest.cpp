// The Direct3D video source delivers its rows in the order the connection's type says.
#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <DirectShow/BaseClasses/CBaseInputPin.h>
#include <DirectShow/DShow.h>
#include <DirectShow/FilterGraph.h>
#include <DirectShow/Uuids.h>
#include <Sources/CBrixD3DVideoSource.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// 32 pixels make rows of 128 bytes at four bytes a pixel and 64 at two. Both are multiples of
// four, so bitmap rows need no padding.
constexpr LONG kWidth = 32;
constexpr LONG kHeight = 6;

// {0C7E3F52-9A41-4B8D-B6E2-5D1F8A9C2E37}
DEFINE_GUID(CLSID_FirstSampleSink, 0x0C7E3F52, 0x9A41, 0x4B8D, 0xB6, 0xE2, 0x5D, 0x1F, 0x8A, 0x9C, 0x2E, 0x37);

// Fills every byte of picture row y (top first) with y + 1; one frame, then the end of the stream.
class RowFiller : public IDirect3DSurfaceFiller {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDirect3DSurfaceFiller) return E_NOINTERFACE;
    *ppv = static_cast<IDirect3DSurfaceFiller*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  // The filler lives on the test's stack, so the count reaching zero deletes nothing.
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
  STDMETHODIMP FillSurface(IDirect3DSurface9* surface) override {
    if (m_filled) return S_FALSE;
    D3DLOCKED_RECT locked{};
    HRESULT hr = surface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr)) return hr;
    // Values run from 1 to 6, so a row that was never written and still holds zero can't pass for
    // a picture row.
    for (LONG y = 0; y < kHeight; ++y)
      std::memset(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, int(y + 1), size_t(locked.Pitch));
    surface->UnlockRect();
    // Set only after the rows are written, so a failed lock does not use up the one frame.
    m_filled = true;
    return S_OK;
  }

 private:
  std::atomic<ULONG> m_refs{1};
  bool m_filled = false;
};

// Keeps the first byte of each row of the first sample, in memory order.
class SinkPin : public CBaseInputPin {
 public:
  SinkPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr) : CBaseInputPin(L"Sink pin", filter, lock, phr, L"In") {
    // A manual-reset event, unset at first: it stays set once the stream has ended, so WaitForEnd
    // succeeds even if the end came before the wait began.
    m_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~SinkPin() override { CloseHandle(m_done); }
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt->majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  STDMETHODIMP Receive(IMediaSample* sample) override {
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but S_OK from the base class means the sample is not to be used, so it is handed
    // back without reading the data.
    if (hr != S_OK) return hr;
    // Samples arrive on the streaming thread while the test thread calls FirstBytes, so both take
    // m_lock.
    std::lock_guard<std::mutex> guard(m_lock);
    BYTE* data = nullptr;
    if (m_firstBytes.empty() && SUCCEEDED(sample->GetPointer(&data))) {
      // The stride comes from the data length: 768 bytes of RGB32 over six rows give 128, and 384
      // bytes of a two-byte format give 64.
      const LONG stride = sample->GetActualDataLength() / kHeight;
      for (LONG y = 0; y < kHeight; ++y) m_firstBytes.push_back(data[y * stride]);
    }
    return S_OK;
  }
  STDMETHODIMP EndOfStream() override {
    SetEvent(m_done);
    return S_OK;
  }
  // The limit of twenty seconds turns a stalled stream into a failed expectation instead of a hung
  // test.
  bool WaitForEnd() { return WaitForSingleObject(m_done, 20000) == WAIT_OBJECT_0; }
  std::vector<BYTE> FirstBytes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_firstBytes;
  }

 private:
  HANDLE m_done;
  std::mutex m_lock;
  std::vector<BYTE> m_firstBytes;
};

// Smallest filter that can end the graph: it owns its single pin, shares its lock with it and
// deletes it in the destructor.
class SinkFilter : public CBaseFilter {
 public:
  SinkFilter() : CBaseFilter(L"First sample sink", nullptr, &m_filterLock, CLSID_FirstSampleSink) {
    HRESULT hr = S_OK;
    m_pin = new SinkPin(this, &m_filterLock, &hr);
  }
  ~SinkFilter() override { delete m_pin; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }
  SinkPin* Pin() { return m_pin; }

 private:
  CCritSec m_filterLock;
  SinkPin* m_pin = nullptr;
};

// Returns the filter's first pin with a reference the caller must release, or null if there is
// none.
IPin* OutputOf(IBaseFilter* filter) {
  IEnumPins* pins = nullptr;
  IPin* pin = nullptr;
  if (SUCCEEDED(filter->EnumPins(&pins))) {
    pins->Next(1, &pin, nullptr);
    pins->Release();
  }
  return pin;
}

struct RowOrderCase {
  const char* name;
  LONG pixelFormat;
  bool topDownType;  // the sink asks for the source's type with a negative height
  BYTE firstRow;     // the picture row (1 = top) that the sample's memory starts with
};

// Each case builds its own graph, streams one painted frame from the source to the sink and
// compares the first byte of each memory row with the order the connected type calls for.
TEST(VideoSourceRowOrder, RowsFollowTheConnectedType) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  ASSERT_TRUE(SUCCEEDED(McRegisterStreamingClasses()));
  const RowOrderCase cases[] = {
      {"RGB32 of positive height: bottom row first", 4, false, BYTE(kHeight)},
      {"RGB32 of negative height: top row first", 4, true, 1},
      {"RGB565 of positive height: bottom row first", 2, false, BYTE(kHeight)},
      {"YUY2: top row first", 5, false, 1},
      {"UYVY (negative height): top row first", 6, false, 1},
  };
  for (const RowOrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
    IMediaControl* control = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    HRESULT hr = S_OK;
    auto* source = static_cast<CBrixD3DVideoSource*>(CBrixD3DVideoSource::CreateInstance(nullptr, &hr));
    ASSERT_TRUE(source);
    // The test holds its own reference to each filter, so both outlive the graph's release and can
    // still be used until the matching releases at the end of the case.
    source->NonDelegatingAddRef();
    auto* sink = new SinkFilter();
    sink->AddRef();
    RowFiller filler;
    ASSERT_EQ(source->SetPixelFormat(c.pixelFormat), S_OK);
    ASSERT_EQ(source->SetSize(kWidth, kHeight), S_OK);
    ASSERT_EQ(source->SetExternalSync(TRUE), S_OK);
    ASSERT_EQ(source->SetSurfaceFiller(&filler), S_OK);
    ASSERT_EQ(graph->AddFilter(source, L"source"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink, L"sink"), S_OK);
    IPin* out = OutputOf(source);
    ASSERT_TRUE(out);
    CMediaType type;
    ASSERT_EQ(source->GetMediaType(source->FindPinById(1), 0, &type), S_OK);
    if (c.topDownType) {
      auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat);
      // Only the sign changes, so the image size in the type still holds. Handing this type to
      // ConnectDirect makes the connection use it in place of the source's own positive height.
      vih->bmiHeader.biHeight = -kHeight;
    }
    ASSERT_EQ(graph->ConnectDirect(out, sink->Pin(), &type), S_OK);
    const HRESULT run = control->Run();
    ASSERT_TRUE(SUCCEEDED(run)) << std::hex << run;
    EXPECT_TRUE(sink->Pin()->WaitForEnd());
    control->Stop();

    // Read after Stop, when the wait for the end of the stream is over.
    const std::vector<BYTE> rows = sink->Pin()->FirstBytes();
    ASSERT_EQ(rows.size(), size_t(kHeight));
    for (LONG i = 0; i < kHeight; ++i) {
      // Top first expects 1, 2, 3 up to 6. Bottom first expects kHeight - i, which is 6 for memory
      // row 0 and 1 for memory row 5.
      const BYTE expected = c.firstRow == 1 ? BYTE(i + 1) : BYTE(kHeight - i);
      EXPECT_EQ(rows[size_t(i)], expected) << "memory row " << i;
    }
    // The filler is a local of this loop pass, so the source has to let go of it before the pass
    // ends.
    source->SetSurfaceFiller(nullptr);
    out->Release();
    control->Release();
    graph->Release();
    sink->Release();
    source->NonDelegatingRelease();
  }
  CoUninitialize();
}

}  // namespace
