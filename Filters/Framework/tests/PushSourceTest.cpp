// The push-source base with a source whose fill gives each sample 1000 units and a fixed number of samples.
#include <DirectShow/BaseClasses/CBaseRenderer.h>
#include <DirectShow/FilterGraph.h>
#include <Framework/CBasePushSourceFilter.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// {7C2B9A10-3D4E-4F5A-8B6C-9D0E1F2A3B4C}
const GUID kSourceClsid = {0x7C2B9A10, 0x3D4E, 0x4F5A, {0x8B, 0x6C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x4C}};
// {7C2B9A10-3D4E-4F5A-8B6C-9D0E1F2A3B4D}
const GUID kSinkClsid = {0x7C2B9A10, 0x3D4E, 0x4F5A, {0x8B, 0x6C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x4D}};

// Plays once: m_filled is not reset, so another run needs a new source.
class CTestPushSource : public CBasePushSourceFilter {
 public:
  explicit CTestPushSource(int samples) : CBasePushSourceFilter(L"Test push source", nullptr, kSourceClsid, nullptr),
                                           m_samples(samples) {}
  HRESULT CreatePins() override {
    CBaseSourcePin* pin = nullptr;
    HRESULT hr = AddOutputPin(L"Out", 1, &pin);
    // External sync takes the pin off both clock and sleep pacing, so the samples come as fast as
    // the sink takes them. The pin pointer is still null if AddOutputPin failed.
    if (SUCCEEDED(hr)) pin->SetExternalSync(TRUE);
    return hr;
  }
  HRESULT FillBuffer(CBaseSourcePin*, IMediaSample* sample) override {
    // S_FALSE makes the pin end the stream, which leads to the EC_COMPLETE that RunToEnd waits
    // for.
    if (m_filled >= m_samples) return S_FALSE;
    ++m_filled;
    REFERENCE_TIME start = 0, stop = 0;
    // The pin has already set the start. The end written here becomes the next start, giving 0,
    // 1000, 2000 and so on before any offset.
    sample->GetTime(&start, &stop);
    stop = start + 1000;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(4);
    return S_OK;
  }
  HRESULT GetMediaType(CBaseSourcePin* pin, int position, CMediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    // The numbers belong together: 2 channels of 16 bits make 4 bytes per frame, and 44100 frames
    // make 176400 bytes per second. The buffer test relies on that rate.
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(type->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    *wf = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    type->SetType(&MEDIATYPE_Audio);
    type->SetSubtype(&MEDIASUBTYPE_PCM);
    type->SetFormatType(&FORMAT_WaveFormatEx);
    type->SetSampleSize(4);
    return S_OK;
  }
  CBaseSourcePin* Pin() {
    EnsurePins();
    return FindPinById(1);
  }

 private:
  int m_samples;
  int m_filled = 0;
};

// Accepts any type and notes the start times in order of arrival. The streaming thread fills the
// list, so the test reads it only after the graph has stopped.
class CCountingSink : public CBaseRenderer {
 public:
  CCountingSink() : CBaseRenderer(kSinkClsid, L"Counting sink", nullptr, nullptr) {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    starts.push_back(start);
    return S_OK;
  }
  std::vector<REFERENCE_TIME> starts;
};

// The source and sink pointers hold no references of their own. The two IBaseFilter pointers keep
// the objects alive until the destructor releases them.
struct PushGraph {
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  CTestPushSource* source;
  CCountingSink* sink = new CCountingSink();
  IBaseFilter* sourceFilter = nullptr;
  IBaseFilter* sinkFilter = nullptr;

  explicit PushGraph(int samples) : source(new CTestPushSource(samples)) {
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    IMediaFilter* mf = nullptr;
    graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    // Without a clock the renderer does not hold samples until their time, so a test does not run
    // in real time.
    mf->SetSyncSource(nullptr);
    mf->Release();
    // This takes the first reference to the new object, before the graph adds its own.
    source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sourceFilter));
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinkFilter));
    graph->AddFilter(sourceFilter, L"Source");
    graph->AddFilter(sinkFilter, L"Sink");
  }
  void Connect() {
    IPin* in = sink->GetPin(0);
    // ConnectDirect puts no other filter in between, so the sink sees exactly the times the pin
    // set.
    EXPECT_EQ(graph->ConnectDirect(source->Pin(), in, nullptr), S_OK);
  }
  // Runs to the end; the events seen on the way.
  std::vector<std::pair<LONG, LONG_PTR>> RunToEnd() {
    std::vector<std::pair<LONG, LONG_PTR>> seen;
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    LONG code;
    LONG_PTR p1, p2;
    // Ends at EC_COMPLETE or after ten seconds without an event, so a stalled graph fails the test
    // and does not hang it. The second parameter is kept because it carries the stream control
    // cookie.
    while (events->GetEvent(&code, &p1, &p2, 10000) == S_OK) {
      seen.push_back({code, p2});
      if (code == EC_COMPLETE) break;
    }
    control->Stop();
    return seen;
  }
  ~PushGraph() {
    // Streaming must end before the references go, as the worker still uses both filters.
    control->Stop();
    events->Release();
    control->Release();
    graph->Release();
    sourceFilter->Release();
    sinkFilter->Release();
  }
};

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/mc_framework_registry_XXXXXX";
    // mkdtemp writes the final name into the array, so it cannot be a string constant.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Set before COM starts and the classes are registered. Each run has its own directory, which
    // TearDown removes.
    setenv("MC_REGISTRY_DIR", pattern, 1);
    m_dir = pattern;
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_TRUE(SUCCEEDED(McRegisterStreamingClasses()));
  }
  void TearDown() override {
    CoUninitialize();
    std::string command = "rm -rf '" + m_dir + "'";
    (void)!system(command.c_str());
  }

 private:
  std::string m_dir;
};
// The test framework owns and deletes the environment. Registering it during static initialisation
// puts it in place before the tests run.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

// No call makes the pins beforehand, so the lookup itself has to. Asking for an unknown identifier
// returns null and adds no pin.
TEST(PushSource, FindPinByIdMakesThePinsOfAFreshFilter) {
  auto* source = new CTestPushSource(0);
  source->NonDelegatingAddRef();
  CBaseSourcePin* pin = source->FindPinById(1);
  ASSERT_TRUE(pin);
  EXPECT_TRUE(pin->GetExternalSync());
  EXPECT_EQ(source->FindPinById(7), nullptr);
  EXPECT_EQ(source->GetPinCount(), 1);
  source->NonDelegatingRelease();
}

TEST(PushSource, StreamControlAndOffset) {
  struct Case {
    const char* name;
    REFERENCE_TIME offset;
    REFERENCE_TIME stopAt;  // -1: none
    std::vector<REFERENCE_TIME> delivered;
    bool stoppedEvent;
  };
  // With an offset of 1500 the five starts become -1500, -500, 500, 1500 and 2500, and the two
  // negative ones are dropped. With a stop at 2500, the sample at 3000 is the extra one and the
  // sample at 4000 is never delivered.
  const Case cases[] = {
      {"plain", 0, -1, {0, 1000, 2000, 3000, 4000}, false},
      {"offset drops early samples", 1500, -1, {500, 1500, 2500}, false},
      {"stop with one extra sample", 0, 2500, {0, 1000, 2000, 3000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new graph for each case, since the source counts its samples only once.
    PushGraph g(5);
    g.Connect();
    CBaseSourcePin* pin = g.source->Pin();
    EXPECT_EQ(pin->SetStreamOffset(c.offset), S_OK);
    // The request is made before the run and has to survive the pin's activation.
    if (c.stopAt >= 0) EXPECT_EQ(pin->StopAt(&c.stopAt, TRUE, 7), S_OK);
    const auto seen = g.RunToEnd();
    EXPECT_EQ(g.sink->starts, c.delivered);
    bool stopped = false;
    for (const auto& e : seen) stopped |= e.first == EC_STREAM_CONTROL_STOPPED && e.second == 7;
    EXPECT_EQ(stopped, c.stoppedEvent);
  }
}

TEST(PushSource, PinCategoryAndBufferSuggestions) {
  PushGraph g(1);
  CBaseSourcePin* pin = g.source->Pin();
  BYTE data[16] = {};
  DWORD returned = 0;
  // One byte too few fails, yet the needed size is still reported.
  EXPECT_EQ(pin->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, data, 15, &returned), E_UNEXPECTED);
  EXPECT_EQ(returned, 16u);
  EXPECT_EQ(pin->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, data, 16, &returned), S_OK);
  EXPECT_EQ(std::memcmp(data, &PIN_CATEGORY_CAPTURE, 16), 0);
  EXPECT_EQ(pin->Get(AMPROPSETID_Pin, 1, nullptr, 0, data, 16, &returned), E_PROP_ID_UNSUPPORTED);

  // Suggestions are checked against the current type: one second of sound by default.
  CMediaType mt;
  g.source->GetMediaType(pin, 0, &mt);
  ASSERT_EQ(pin->SetMediaType(&mt), S_OK);
  // Only the size is suggested; -1 leaves the other fields open. 8820 bytes hold 50 ms of sound
  // and are refused, while 17640 bytes hold 100 ms and are accepted.
  ALLOCATOR_PROPERTIES props = {-1, 176400 / 20, -1, -1};
  EXPECT_EQ(pin->SuggestAllocatorProperties(&props), E_FAIL);
  props.cbBuffer = 176400 / 10;
  EXPECT_EQ(pin->SuggestAllocatorProperties(&props), S_OK);
  ALLOCATOR_PROPERTIES got{};
  EXPECT_EQ(pin->GetAllocatorProperties(&got), S_OK);
  EXPECT_EQ(got.cbBuffer, 17640);
  // The count was left open, so it comes from the filter's defaults.
  EXPECT_EQ(got.cBuffers, 1);
  REFERENCE_TIME latency = 0;
  EXPECT_EQ(pin->GetLatency(&latency), S_OK);
  EXPECT_EQ(latency, 10000000);  // one second: the default buffer, not the suggestion
}
