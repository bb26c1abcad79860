/*
 * Checks that a filter which draws each video frame through a Direct3D presenter delivers the
 * picture of that same frame. ExpectedFrame drives a standalone presenter to make the reference
 * pictures, then a source, effect and sink graph runs the matching inputs through the filter, and
 * the results are compared byte by byte. The comparison relies on the source filling frame i with
 * the byte i + 1, the value ExpectedFrame is given. Pins are connected from source to sink,
 * because the effect's output type is a copy of its connected input type.
 */
#include <gtest/gtest.h>

#include <Direct3D/CDirect3DEffectTransformFilter.h>
#include <DirectShow/FilterGraph.h>

#include <vector>

#include "TestMediaSources.h"
#include "TestSampleSink.h"

namespace {

// {4D5E6F70-8192-43A4-95C6-D7E8F90A1B3D}
DEFINE_GUID(CLSID_TestEffect, 0x4D5E6F70, 0x8192, 0x43A4, 0x95, 0xC6, 0xD7, 0xE8, 0xF9, 0x0A, 0x1B, 0x3D);

const int kWidth = 32, kHeight = 24, kFrames = 5;

// The effect transform with a same-size RGB32 output.
class CTestEffect : public CDirect3DEffectTransformFilter {
 public:
  explicit CTestEffect(HRESULT* phr)
      : CDirect3DEffectTransformFilter(TEXT("Test effect"), nullptr, CLSID_TestEffect, phr, 100.0) {}

  HRESULT CheckInputType(const CMediaType* type) override {
    return *type->Type() == MEDIATYPE_Video && *type->Subtype() == MEDIASUBTYPE_RGB32 &&
                   *type->FormatType() == FORMAT_VideoInfo
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Offers one type, the input's current one, so the input pin has to be connected before the
  // output type is asked for.
  HRESULT GetMediaType(int position, CMediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = m_pInput->CurrentMediaType();
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 2;
    // The sample size comes from the agreed output type: 32 x 24 pixels of 4 bytes give 3072
    // bytes.
    request->cbBuffer = static_cast<long>(m_pOutput->CurrentMediaType().GetSampleSize());
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
  }
};

// What the effect draws from a picture whose every byte is `value`, read back row by row.
std::vector<BYTE> ExpectedFrame(BYTE value) {
  CDirect3DEffectPresenter presenter(nullptr, 100.0);
  // Both sizes match the graph's frames, so the reference can be compared with the filter's output
  // without scaling.
  presenter.SetInputSize(kWidth, kHeight);
  presenter.SetOutputSize(kWidth, kHeight);
  std::vector<BYTE> out;
  IDirect3DDevice9* device = presenter.EnsureDevice();
  // An empty vector stands for failure here and below; the caller's size assertion turns it into a
  // test failure.
  if (!device || FAILED(presenter.OnDeviceChanged(device))) return out;
  IDirect3DSurface9* input = nullptr;
  IDirect3DSurface9* output = nullptr;
  // System memory surfaces can be locked by the CPU, which both the fill and the read back need.
  device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &input, nullptr);
  device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &output, nullptr);
  D3DLOCKED_RECT lr{};
  if (input && output && SUCCEEDED(input->LockRect(&lr, nullptr, 0))) {
    // Rows are addressed through Pitch, which may be larger than the 128 bytes of pixels in a row.
    for (int y = 0; y < kHeight; ++y) memset(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, value, kWidth * 4);
    input->UnlockRect();
    presenter.SetInputSurface(input);
    presenter.Render(0);
    if (SUCCEEDED(presenter.GetOutputSurface(output)) && SUCCEEDED(output->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
      for (int y = 0; y < kHeight; ++y) {
        const BYTE* row = static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch;
        // Copies the pixels without the pitch padding, so the result is packed like a media
        // sample.
        out.insert(out.end(), row, row + kWidth * 4);
      }
      output->UnlockRect();
    }
  }
  if (input) input->Release();
  if (output) output->Release();
  return out;
}

// Every output frame is the presenter's drawing of its own input picture, not of an earlier one.
TEST(Direct3DEffectTransform, EachOutputIsTheEffectOfItsInput) {
  std::vector<std::vector<BYTE>> expected;
  for (int i = 0; i < kFrames; ++i) {
    expected.push_back(ExpectedFrame(BYTE(i + 1)));
    // Stops before the centre byte is indexed if the reference drawing failed and returned
    // nothing.
    ASSERT_EQ(expected.back().size(), size_t(kWidth * kHeight * 4));
  }
  // The frames differ where the quad is drawn, so a stale picture shows.
  const size_t centre = size_t((kHeight / 2 * kWidth + kWidth / 2) * 4);
  // The centre offset is (12 * 32 + 16) * 4 = 1600. If frames 0 and 1 matched there, the
  // comparison below could not tell a late picture from a current one.
  ASSERT_NE(expected[0][centre], expected[1][centre]);

  McRegisterStreamingClasses();
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
  IMediaControl* control = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  CTestMediaSource::Options options;
  options.count = kFrames;
  options.width = kWidth;
  options.height = kHeight;
  CTestMediaSource* source = CTestMediaSource::Create(options);
  HRESULT hr = S_OK;
  CTestEffect* effect = new CTestEffect(&hr);
  // A new filter starts with a reference count of zero; this reference keeps it alive for the test
  // until the Release at the end.
  effect->AddRef();
  CTestSampleSink* sink = CTestSampleSink::Create(MEDIATYPE_Video);
  graph->AddFilter(source, L"Source");
  graph->AddFilter(effect, L"Effect");
  graph->AddFilter(sink, L"Sink");
  IPin* pins[4] = {PinOf(source, 0), PinOf(effect, 0), PinOf(effect, 1), PinOf(sink, 0)};
  EXPECT_STREQ(static_cast<CBasePin*>(effect->GetPin(0))->Name(), L"XForm In");
  EXPECT_STREQ(static_cast<CBasePin*>(effect->GetPin(1))->Name(), L"XForm Out");
  ASSERT_EQ(graph->ConnectDirect(pins[0], pins[1], nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(pins[2], pins[3], nullptr), S_OK);
  // The presenter is the filter's device provider.
  IDirect3DProvider* provider = nullptr;
  ASSERT_EQ(effect->QueryInterface(IID_IDirect3DProvider, reinterpret_cast<void**>(&provider)), S_OK);
  // The cast picks the same base subobject that QueryInterface returned, so the two addresses are
  // comparable.
  EXPECT_EQ(provider, static_cast<IDirect3DProvider*>(effect->Presenter()));
  provider->Release();

  hr = control->Run();
  ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  EXPECT_TRUE(effect->Presenter()->IsPresenterRunning());
  EXPECT_TRUE(sink->WaitForEnd(10000));
  control->Stop();
  EXPECT_FALSE(effect->Presenter()->IsPresenterRunning());

  const auto samples = sink->Samples();
  ASSERT_EQ(samples.size(), size_t(kFrames));
  for (size_t i = 0; i < samples.size(); ++i) {
    // The sizes must agree before the byte loop, which indexes both buffers by the expected
    // length.
    ASSERT_EQ(samples[i].data.size(), expected[i].size());
    size_t differing = 0;
    // Counting the differences gives one message per frame instead of one per byte.
    for (size_t b = 0; b < expected[i].size(); ++b)
      if (samples[i].data[b] != expected[i][b]) ++differing;
    EXPECT_EQ(differing, 0u) << "frame " << i << ": centre " << int(samples[i].data[centre]) << ", expected "
                             << int(expected[i][centre]);
    // Times are in 100 ns units, so frames are 40 ms apart: frame 2 starts at 800000.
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
