/*
 * Checks the encoder filter and its encoder object with an encoder whose output is easy to
 * predict, since it inverts each byte. The first test builds a source, encoder and sink graph,
 * runs it to the end and compares the data and times that reach the sink. The second drives the
 * encoder object alone through setting, extending and clearing its configuration, counting how
 * often it opens and closes.
 */
#include <gtest/gtest.h>

#include <Bases/CBaseEncoderFilter.h>
#include <DirectShow/FilterGraph.h>

#include "TestMediaSources.h"
#include "TestSampleSink.h"

namespace {

// {5E6F7081-92A3-44B5-C6D7-E8F90A1B2C3D}
DEFINE_GUID(CLSID_TestEncoder, 0x5E6F7081, 0x92A3, 0x44B5, 0xC6, 0xD7, 0xE8, 0xF9, 0x0A, 0x1B, 0x2C, 0x3D);

// "Encodes" by inverting every byte; counts its hook calls.
class CInvertEncoder : public CEncoderBase {
 public:
  explicit CInvertEncoder(HRESULT* phr) : CEncoderBase(TEXT("Invert encoder"), nullptr, phr) {}
  HRESULT OpenEncoder() override {
    ++opened;
    return S_OK;
  }
  HRESULT CloseEncoder() override {
    ++closed;
    return S_OK;
  }
  HRESULT FlushEncoder() override { return S_OK; }
  HRESULT EncodeData(const BYTE* in, LONG inLength, BYTE* out, LONG* outLength, BOOL* sync, REFERENCE_TIME,
                     REFERENCE_TIME) override {
    // The length comes in as the room in the output buffer and goes out as the number of bytes
    // written.
    if (*outLength < inLength) return E_FAIL;
    for (LONG i = 0; i < inLength; ++i) out[i] = BYTE(~in[i]);
    *outLength = inLength;
    *sync = TRUE;
    return S_OK;
  }
  int opened = 0, closed = 0;
};

class CTestEncoderFilter : public CBaseEncoderFilter {
 public:
  explicit CTestEncoderFilter(HRESULT* phr) : CBaseEncoderFilter(TEXT("Test encoder"), nullptr, CLSID_TestEncoder, phr) {}
  CEncoderBase* CreateEncoder() override {
    HRESULT hr = S_OK;
    encoder = new CInvertEncoder(&hr);
    // A new object starts with no references, so this one is for the filter that receives it. The
    // member is a plain pointer for the test to look through and is valid only while the filter
    // lives.
    encoder->NonDelegatingAddRef();
    return encoder;
  }
  CInvertEncoder* encoder = nullptr;
};

TEST(EncoderBase, EncodesEverySampleThroughTheEncoderObject) {
  McRegisterStreamingClasses();
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
  IMediaControl* control = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  CTestMediaSource::Options options;
  options.count = 10;
  options.width = 4;
  options.height = 4;
  CTestMediaSource* source = CTestMediaSource::Create(options);
  HRESULT hr = S_OK;
  CTestEncoderFilter* encoder = new CTestEncoderFilter(&hr);
  // The test's own reference keeps the filter, and with it the encoder object, readable after the
  // graph is released.
  encoder->AddRef();
  CTestSampleSink* sink = CTestSampleSink::Create(MEDIATYPE_Video);
  graph->AddFilter(source, L"Source");
  graph->AddFilter(encoder, L"Encoder");
  graph->AddFilter(sink, L"Sink");
  IPin* pins[4] = {PinOf(source, 0), PinOf(encoder, 0), PinOf(encoder, 1), PinOf(sink, 0)};
  EXPECT_STREQ(static_cast<CBasePin*>(encoder->GetPin(0))->Name(), L"Input");
  EXPECT_STREQ(static_cast<CBasePin*>(encoder->GetPin(1))->Name(), L"Output");
  ASSERT_EQ(graph->ConnectDirect(pins[0], pins[1], nullptr), S_OK);
  // Connecting the input alone is enough to configure the encoder; the output is still unconnected
  // here.
  EXPECT_TRUE(encoder->encoder->HasConfig());
  ASSERT_EQ(graph->ConnectDirect(pins[2], pins[3], nullptr), S_OK);

  // The input pin answers the encoder's interfaces and its own.
  IEncoderConfig* config = nullptr;
  ASSERT_EQ(pins[1]->QueryInterface(IID_IEncoderConfig, reinterpret_cast<void**>(&config)), S_OK);
  BYTE* block = nullptr;
  ULONG size = 0;
  EXPECT_EQ(config->GetConfig(&block, &size), S_OK);
  // The configuration is the format block of the connected video type, returned as a copy that the
  // caller frees.
  EXPECT_EQ(size, sizeof(VIDEOINFOHEADER));
  CoTaskMemFree(block);
  // No extra data was set, which is reported as S_FALSE and not as an error.
  EXPECT_EQ(config->GetExtraData(&block, &size), S_FALSE);
  config->Release();
  IEncoderActive* active = nullptr;
  ASSERT_EQ(pins[1]->QueryInterface(IID_IEncoderActive, reinterpret_cast<void**>(&active)), S_OK);
  BOOL isActive = TRUE;
  EXPECT_EQ(active->IsActive(&isActive), S_OK);
  // Being configured does not make the encoder active; that comes with running the graph.
  EXPECT_FALSE(isActive);

  // Run may return S_FALSE while the graph is still changing state, so any success code is
  // accepted.
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  EXPECT_TRUE(sink->WaitForEnd(10000));
  // Asked before Stop: reaching the end of the stream does not by itself make the encoder
  // inactive.
  EXPECT_EQ(active->IsActive(&isActive), S_OK);
  EXPECT_TRUE(isActive);
  control->Stop();
  active->Release();
  const auto samples = sink->Samples();
  ASSERT_EQ(samples.size(), 10u);
  for (size_t i = 0; i < samples.size(); ++i) {
    // A 4 x 4 picture at 4 bytes per pixel is 64 bytes, and inverting keeps the length.
    ASSERT_EQ(samples[i].data.size(), 64u);
    // Sample i is expected to carry the value i + 1 from the source, so the first one arrives as
    // ~1 = 0xFE.
    EXPECT_EQ(samples[i].data[0], BYTE(~BYTE(i + 1)));
    // Times are in 100 ns units, so samples are 40 ms apart and sample 3 starts at 1,200,000.
    EXPECT_EQ(samples[i].start, REFERENCE_TIME(i) * 400000);
  }
  EXPECT_GE(encoder->encoder->opened, 1);

  for (IPin* pin : pins) pin->Release();
  control->Release();
  graph->Release();
  source->Release();
  encoder->Release();
  sink->Release();
}

TEST(EncoderBase, ConfigurationRules) {
  HRESULT hr = S_OK;
  CInvertEncoder* encoder = new CInvertEncoder(&hr);
  encoder->NonDelegatingAddRef();
  EXPECT_EQ(encoder->Open(), E_FAIL);  // nothing to open without a configuration
  EXPECT_EQ(encoder->GetConfig(nullptr, nullptr), E_INVALIDARG);
  CMediaType type;
  type.SetType(&MEDIATYPE_Audio);
  // The fields must agree: 2 channels of 16 bits make a 4-byte block, and 44100 blocks a second
  // make 176400 bytes.
  WAVEFORMATEX wave{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  type.SetFormat(reinterpret_cast<BYTE*>(&wave), sizeof(wave));
  EXPECT_EQ(encoder->SetConfig(&type), S_OK);
  // SetConfig has already opened the encoder, which is why the explicit Open below only answers
  // S_FALSE.
  EXPECT_TRUE(encoder->IsStarted());
  EXPECT_EQ(encoder->Open(), S_FALSE);
  const BYTE extra[3] = {1, 2, 3};
  EXPECT_EQ(encoder->SetExtraData(extra, 3), S_OK);  // reopens
  // One opening from SetConfig and one from SetExtraData, with a single close in between.
  EXPECT_EQ(encoder->opened, 2);
  EXPECT_EQ(encoder->closed, 1);
  EXPECT_TRUE(encoder->HasExtraData());
  // A null type removes the configuration and stops the encoder as well.
  EXPECT_EQ(encoder->SetConfig(nullptr), S_OK);
  EXPECT_FALSE(encoder->IsStarted());
  EXPECT_FALSE(encoder->HasConfig());
  encoder->NonDelegatingRelease();
}

}  // namespace
