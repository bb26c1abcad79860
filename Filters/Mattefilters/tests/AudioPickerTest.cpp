// The audio picker fed by a source of timed PCM samples: blocks, gaps, overlaps, large jumps and the
// held end of stream.
#include <DirectShow/BaseClasses/CUnknown.h>
#include <Pickers/PickerInterfaces.h>
#include <Win32/Windows.h>

#include "FilterTestSupport.h"
#include "TestFilters.h"

using namespace mftest;

namespace {

// Must change together with kSampleTime: 176400 bytes a second times 0.025 s is 4410.
constexpr LONG kSampleBytes = 4410;  // 25 ms of 44.1 kHz 16-bit stereo
constexpr REFERENCE_TIME kSampleTime = 250000;

// Records what the picker hands to the program: bytes joins all the data, blocks keeps the length
// and times of each call. There is no lock, so the tests read them only after the end of the
// stream has been signalled.
class TestCallback : public CUnknown, public IAudioPickerCallback {
 public:
  // A manual-reset event stays set, so a wait that begins after the stream has ended still
  // succeeds.
  TestCallback() : CUnknown(L"Test callback", nullptr) { ended = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~TestCallback() override { CloseHandle(ended); }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IAudioPickerCallback) return GetInterface(static_cast<IAudioPickerCallback*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP OnAudioSamples(LONG length, BYTE* data, REFERENCE_TIME start, REFERENCE_TIME stop) override {
    bytes.insert(bytes.end(), data, data + length);
    blocks.push_back({length, start, stop});
    return S_OK;
  }
  STDMETHODIMP FlushAudio() override { return S_OK; }
  STDMETHODIMP OnEndOfStream() override {
    SetEvent(ended);
    return S_OK;
  }
  struct Block {
    LONG length;
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
  };
  std::vector<unsigned char> bytes;
  std::vector<Block> blocks;
  HANDLE ended;
};

// Connects timed source, audio picker and sink, with the callback attached before the pins
// connect.
struct AudioGraph {
  Graph graph;
  IBaseFilter* sourceFilter = nullptr;
  IBaseFilter* pickerFilter = nullptr;
  IBaseFilter* sinkFilter = nullptr;
  IAudioPicker* picker = nullptr;
  TestCallback* callback = new TestCallback();

  explicit AudioGraph(const std::vector<TimedSample>& samples) {
    // The object starts with a count of zero; this reference keeps it alive until the destructor,
    // whatever the picker does with its own.
    callback->NonDelegatingAddRef();
    auto* source = new CTimedSource(false, kSampleBytes, samples);
    // The query gives the new filter its first reference, which the destructor releases.
    source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sourceFilter));
    auto* sink = new CAnySink();
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinkFilter));
    graph.builder->AddFilter(sourceFilter, L"Timed source");
    graph.builder->AddFilter(sinkFilter, L"Sink");
    pickerFilter = graph.Add(CLSID_AudioPickerFilter, L"Audio picker");
    pickerFilter->QueryInterface(IID_IAudioPicker, reinterpret_cast<void**>(&picker));
    picker->SetCallback(callback);
    graph.NoClock();
    Connect(sourceFilter, pickerFilter);
    Connect(pickerFilter, sinkFilter);
  }
  void Connect(IBaseFilter* from, IBaseFilter* to) {
    IPin* out = FindPin(from, PINDIR_OUTPUT);
    IPin* in = FindPin(to, PINDIR_INPUT);
    EXPECT_EQ(graph.builder->ConnectDirect(out, in, nullptr), S_OK);
    out->Release();
    in->Release();
  }
  ~AudioGraph() {
    // The graph stops first so that no streaming thread is still calling back. The callback is
    // then detached, and released last.
    graph.control->Stop();
    picker->SetCallback(nullptr);
    picker->Release();
    for (IBaseFilter* f : {sourceFilter, pickerFilter, sinkFilter}) f->Release();
    callback->NonDelegatingRelease();
  }
  // Rebuilds the content expected of a sample with this fill value, the last field of a
  // TimedSample. The highest fill used is 50, which reaches 249 and so stays within a byte.
  std::vector<unsigned char> SampleBytes(BYTE fill) {
    std::vector<unsigned char> data(kSampleBytes);
    for (LONG i = 0; i < kSampleBytes; ++i) data[i] = static_cast<unsigned char>(fill + i % 200);
    return data;
  }
};

}  // namespace

// Times are corrected in whole milliseconds of 176 bytes, which is 44 stereo frames of 4 bytes.
// The third sample starts at 470000 instead of 500000 and loses its first 528 bytes. It ends at
// 720000, and the fourth starts at 770000, so 880 zero bytes fill the gap.
TEST(AudioPicker, FillsGapsAndTrimsOverlapsInMillisecondSteps) {
  // The third sample starts 3 ms early, the fourth 5 ms late.
  const std::vector<TimedSample> samples = {
      {0, kSampleTime, FALSE, 1},
      {kSampleTime, 2 * kSampleTime, FALSE, 20},
      {2 * kSampleTime - 30000, 3 * kSampleTime - 30000, FALSE, 40},
      {3 * kSampleTime - 30000 + 50000, 4 * kSampleTime + 20000, FALSE, 50},
  };
  AudioGraph g(samples);
  ASSERT_TRUE(SUCCEEDED(g.graph.control->Run()));
  ASSERT_TRUE(g.graph.WaitForEvent(EC_COMPLETE, 20000));

  std::vector<unsigned char> expected;
  for (BYTE fill : {1, 20}) {
    const auto data = g.SampleBytes(fill);
    expected.insert(expected.end(), data.begin(), data.end());
  }
  const auto third = g.SampleBytes(40);
  expected.insert(expected.end(), third.begin() + 3 * 176, third.end());
  expected.insert(expected.end(), 5 * 176, 0);
  const auto fourth = g.SampleBytes(50);
  expected.insert(expected.end(), fourth.begin(), fourth.end());
  EXPECT_TRUE(g.callback->bytes == expected) << g.callback->bytes.size() << " bytes instead of " << expected.size();

  // One block of a tenth of a second, then the tail; times follow each other from 0.
  ASSERT_EQ(g.callback->blocks.size(), 2u);
  // 17640 bytes are 0.1 s at 176400 bytes a second. The expected data is 4 * 4410 - 528 + 880 =
  // 17992 bytes, which leaves a tail of 352.
  EXPECT_EQ(g.callback->blocks[0].length, 17640);
  EXPECT_EQ(g.callback->blocks[0].start, 0);
  EXPECT_EQ(g.callback->blocks[0].stop, 1000000);
  EXPECT_EQ(g.callback->blocks[1].start, 1000000);
  EXPECT_EQ(g.callback->blocks[1].length, static_cast<LONG>(expected.size()) - 17640);
}

// Filling the whole hour would take about 635 million bytes. The limits checked are more than the
// two samples alone, so some silence was added, and at most 1772820 bytes.
TEST(AudioPicker, SilenceForALargeJumpIsBounded) {
  const REFERENCE_TIME hour = 36000000000LL;
  AudioGraph g({{0, kSampleTime, FALSE, 1}, {hour, hour + kSampleTime, FALSE, 20}});
  ASSERT_TRUE(SUCCEEDED(g.graph.control->Run()));
  ASSERT_TRUE(g.graph.WaitForEvent(EC_COMPLETE, 20000));
  // At most one buffer of ten seconds of silence, and the second sample intact at the end.
  const size_t total = g.callback->bytes.size();
  EXPECT_GT(total, static_cast<size_t>(2 * kSampleBytes));
  EXPECT_LE(total, static_cast<size_t>(10 * 176400 + 2 * kSampleBytes));
  const auto last = g.SampleBytes(20);
  // Stops the test before the iterator arithmetic below could reach in front of the buffer.
  ASSERT_GE(total, last.size());
  EXPECT_TRUE(std::equal(last.begin(), last.end(), g.callback->bytes.end() - last.size()));
  for (size_t i = 1; i < g.callback->blocks.size(); ++i) {
    EXPECT_EQ(g.callback->blocks[i].start, g.callback->blocks[i - 1].stop);
  }
}

// With synchronisation on, the program hears of the end through the callback, but the sink does
// not until DeliverEndOfStream is called. That call returns S_OK only while an end is being held;
// before the run and after the release it returns S_FALSE.
TEST(AudioPicker, SynchronisedEndOfStreamWaitsForTheProgram) {
  AudioGraph g({{0, kSampleTime, FALSE, 1}, {kSampleTime, 2 * kSampleTime, FALSE, 2}});
  EXPECT_EQ(g.picker->DeliverEndOfStream(), S_FALSE);
  EXPECT_EQ(g.picker->SetSynchronized(1), S_OK);
  ASSERT_TRUE(SUCCEEDED(g.graph.control->Run()));
  ASSERT_EQ(WaitForSingleObject(g.callback->ended, 20000), WAIT_OBJECT_0);
  EXPECT_NE(g.picker->IsEndOfStream(), 0);
  EXPECT_EQ(g.callback->bytes.size(), static_cast<size_t>(2 * kSampleBytes));
  // Shows that nothing arrives, so this wait takes its full 200 ms when the test passes.
  EXPECT_FALSE(g.graph.WaitForEvent(EC_COMPLETE, 200));
  EXPECT_EQ(g.picker->DeliverEndOfStream(), S_OK);
  EXPECT_TRUE(g.graph.WaitForEvent(EC_COMPLETE, 20000));
  EXPECT_EQ(g.picker->DeliverEndOfStream(), S_FALSE);
}
