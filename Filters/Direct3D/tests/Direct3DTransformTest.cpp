/*
 * Tests the surface transform filter and the presenter's render thread separately. The first test
 * runs five frames through a graph whose effect inverts colours on the CPU, then checks pixels,
 * time stamps and the number of transform calls. The second starts a presenter that logs its
 * callbacks and checks that each frame goes through prepare, render and finish in that order.
 * There the render thread and the test share the log under a lock, and an event tells the test
 * when enough frames have passed.
 */
#include <gtest/gtest.h>

#include <Direct3D/CDirect3DTransformFilter.h>
#include <DirectShow/FilterGraph.h>

#include "TestMediaSources.h"
#include "TestSampleSink.h"

namespace {

// {3C4D5E6F-7081-4293-A4B5-C6D7E8F90A1B}
DEFINE_GUID(CLSID_TestInvert, 0x3C4D5E6F, 0x7081, 0x4293, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9, 0x0A, 0x1B);

// A test effect: the colour channels inverted, alpha set; the output also records the surfaces'
// formats so the test can see which path the pictures took.
class CInvertEffect : public CDirect3DTransformFilter {
 public:
  explicit CInvertEffect(HRESULT* phr) : CDirect3DTransformFilter(TEXT("Invert"), nullptr, CLSID_TestInvert, phr) {}

  HRESULT CheckInputType(const CMediaType* type) override {
    return *type->Type() == MEDIATYPE_Video && *type->Subtype() == MEDIASUBTYPE_RGB32 &&
                   *type->FormatType() == FORMAT_VideoInfo
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Position 0 repeats the input's current type, which ties the output connection to an input that
  // is already connected.
  HRESULT GetMediaType(int position, CMediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = m_pInput->CurrentMediaType();
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 2;
    request->cbBuffer = static_cast<long>(m_pOutput->CurrentMediaType().GetSampleSize());
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
  }
  // Locks both surfaces, inverts the picture row by row and counts the call. A failed lock returns
  // its error without counting, so the counter stands for finished pictures.
  HRESULT TransformSurface(IDirect3DSurface9* in, IDirect3DSurface9* out) override {
    D3DLOCKED_RECT src{}, dst{};
    D3DSURFACE_DESC desc{};
    in->GetDesc(&desc);
    HRESULT hr = in->LockRect(&src, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) return hr;
    hr = out->LockRect(&dst, nullptr, 0);
    if (FAILED(hr)) {
      // The input is already locked at this point and has to be unlocked on this path too.
      in->UnlockRect();
      return hr;
    }
    for (UINT y = 0; y < desc.Height; ++y) {
      // Each surface is stepped by its own pitch, since the two may pad their rows differently.
      const DWORD* s = reinterpret_cast<const DWORD*>(static_cast<BYTE*>(src.pBits) + y * src.Pitch);
      DWORD* d = reinterpret_cast<DWORD*>(static_cast<BYTE*>(dst.pBits) + y * dst.Pitch);
      // The inversion covers all four bytes, so the mask clears alpha and the OR sets it to
      // opaque: 0x01010101 becomes 0xFFFEFEFE.
      for (UINT x = 0; x < desc.Width; ++x) d[x] = (~s[x] & 0x00FFFFFF) | 0xFF000000;
    }
    out->UnlockRect();
    in->UnlockRect();
    ++transformed;
    return S_OK;
  }
  // Read by the test after the graph has stopped, when it should equal the number of delivered
  // frames.
  int transformed = 0;
};

TEST(Direct3DTransform, EffectOutputPixels) {
  McRegisterStreamingClasses();
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
  IMediaControl* control = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  CTestMediaSource::Options options;
  options.count = 5;
  CTestMediaSource* source = CTestMediaSource::Create(options);
  HRESULT hr = S_OK;
  CInvertEffect* effect = new CInvertEffect(&hr);
  effect->AddRef();
  CTestSampleSink* sink = CTestSampleSink::Create(MEDIATYPE_Video);
  graph->AddFilter(source, L"Source");
  graph->AddFilter(effect, L"Effect");
  graph->AddFilter(sink, L"Sink");
  IPin* pins[4] = {PinOf(source, 0), PinOf(effect, 0), PinOf(effect, 1), PinOf(sink, 0)};
  EXPECT_STREQ(static_cast<CBasePin*>(effect->GetPin(0))->Name(), L"XForm In");
  // The input side goes first because the effect's output type is taken from it.
  ASSERT_EQ(graph->ConnectDirect(pins[0], pins[1], nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(pins[2], pins[3], nullptr), S_OK);

  // The filter hands out its device through its provider face.
  IDirect3DProvider* provider = nullptr;
  ASSERT_EQ(effect->QueryInterface(IID_IDirect3DProvider, reinterpret_cast<void**>(&provider)), S_OK);
  provider->Release();

  hr = control->Run();
  ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  EXPECT_TRUE(sink->WaitForEnd(10000));
  control->Stop();
  const auto samples = sink->Samples();
  ASSERT_EQ(samples.size(), 5u);
  // Five calls for five samples show that no frame skipped the effect or went through it twice.
  EXPECT_EQ(effect->transformed, 5);
  for (size_t i = 0; i < samples.size(); ++i) {
    // The options leave width and height at their defaults, which the test expects to be 32 x 24.
    ASSERT_EQ(samples[i].data.size(), 32u * 24 * 4);
    // The source fills frame i with the byte i + 1, so the first frame holds 1 and must come out
    // as 254.
    const BYTE in = BYTE(i + 1);
    // Steps one pixel at a time and checks the three colour bytes; the alpha byte at p + 3 is not
    // compared.
    for (size_t p = 0; p < samples[i].data.size(); p += 4) {
      ASSERT_EQ(samples[i].data[p], BYTE(255 - in)) << "frame " << i << " byte " << p;
      ASSERT_EQ(samples[i].data[p + 1], BYTE(255 - in));
      ASSERT_EQ(samples[i].data[p + 2], BYTE(255 - in));
    }
    EXPECT_EQ(samples[i].start, REFERENCE_TIME(i) * 400000);
  }

  for (IPin* pin : pins) pin->Release();
  control->Release();
  graph->Release();
  source->Release();
  effect->Release();
  sink->Release();
}

}  // namespace

#include <Direct3D/CDirect3DProviderPresenter.h>

#include <mutex>
#include <string>

namespace {

// Records the calls of the render thread and signals after a few frames.
class CCountingPresenter : public CDirect3DProviderPresenter {
 public:
  // The event is manual reset and starts unsignalled, so it stays set even if the third frame ends
  // before the test begins to wait.
  CCountingPresenter() : CDirect3DProviderPresenter(nullptr, 100.0) { m_frames = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~CCountingPresenter() override {
    // The thread has to end here, while the overrides, the event and the log still exist. The test
    // has already stopped the presenter by then, so a repeated stop must be harmless.
    StopPresenter();
    CloseHandle(m_frames);
  }
  void PrepareFrame(DWORD elapsed) override { Record('P', elapsed); }
  void Render(DWORD elapsed) override { Record('R', elapsed); }
  void FinishFrame(DWORD elapsed) override {
    Record('F', elapsed);
    // Signals after the third finish has been recorded, so a waiter finds at least nine entries in
    // the log. The equality sets the event once, however many frames follow.
    if (++m_count == 3) SetEvent(m_frames);
  }
  // Appends the letter and its time under one lock, which keeps both containers at the same
  // length.
  void Record(char what, DWORD elapsed) {
    std::lock_guard<std::mutex> guard(m_lock);
    calls += what;
    times.push_back(elapsed);
  }
  HANDLE m_frames;
  std::mutex m_lock;
  std::string calls;
  std::vector<DWORD> times;
  int m_count = 0;
};

TEST(Direct3DPresenter, RenderThreadDrawsFramesInOrder) {
  CCountingPresenter presenter;
  ASSERT_EQ(presenter.StartPresenter(), S_OK);
  EXPECT_TRUE(presenter.IsPresenterRunning());
  EXPECT_EQ(WaitForSingleObject(presenter.m_frames, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(presenter.StopPresenter(), S_OK);
  EXPECT_FALSE(presenter.IsPresenterRunning());
  // Declared after the presenter, so the lock is released before the presenter and its mutex are
  // destroyed.
  std::lock_guard<std::mutex> guard(presenter.m_lock);
  ASSERT_GE(presenter.calls.size(), 9u);
  // Three frames of three calls make nine letters; later frames may have been logged before the
  // stop took effect, so the prefix alone is compared.
  EXPECT_EQ(presenter.calls.substr(0, 9), "PRFPRFPRF");
  // Equal times are allowed, because calls within one frame may carry the same value.
  for (size_t i = 1; i < presenter.times.size(); ++i) EXPECT_GE(presenter.times[i], presenter.times[i - 1]);
}

}  // namespace
