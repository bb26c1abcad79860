/*
 * Tests the muxer and writer base filters by deriving small recorders from them and running them
 * in a filter graph. MuxGraph connects a video and an audio source to a CTestMuxer, whose
 * ProcessSample notes the pin, times and first byte of each sample under a lock; the tests then
 * compare that list with what the sources are set to produce. The end of the inputs is signalled
 * through an event, but queued samples may be written as late as Stop, so the list is read after
 * stopping. CTestWriter is tested separately, by reading back the file it wrote.
 */
#include <gtest/gtest.h>

#include <Bases/CBaseMuxerFilter.h>
#include <Bases/CBaseWriterFilter.h>
#include <DirectShow/FilterGraph.h>

#include <algorithm>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "TestMediaSources.h"

namespace {

// {2B7C1E90-3D4F-4A5B-8C6D-7E8F9A0B1C2D}
DEFINE_GUID(CLSID_TestMuxer, 0x2B7C1E90, 0x3D4F, 0x4A5B, 0x8C, 0x6D, 0x7E, 0x8F, 0x9A, 0x0B, 0x1C, 0x2D);

// One recorded sample. The times are in units of 100 ns, and the first byte serves as the sample's
// number, counted from 1 within its input.
struct Written {
  int pin;
  REFERENCE_TIME start, stop;
  BYTE first;
};

// Records what the base hands it; signals when every connected input has ended.
class CTestMuxer : public CBaseMuxerFilter {
 public:
  explicit CTestMuxer(HRESULT* phr) : CBaseMuxerFilter(TEXT("Test muxer"), nullptr, CLSID_TestMuxer, phr) {
    m_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~CTestMuxer() override { CloseHandle(m_ended); }

  HRESULT CreateInputPins() override {
    HRESULT hr = S_OK;
    AddInputPin(L"Video", 1, &hr);
    AddInputPin(L"Audio", 2, &hr);
    return hr;
  }
  HRESULT CreateOutputPins() override { return S_OK; }
  HRESULT ProcessSample(CMixerInputPin* pin, IMediaSample* sample) override {
    // The times are read from the sample itself, so times the base works out for an unstamped
    // sample are seen here only if it has put them on the sample.
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The inputs and the filter's worker can call in from different threads, so the list is
    // changed and copied under the lock only.
    std::lock_guard<std::mutex> guard(m_lock);
    m_written.push_back({pin->Id(), start, stop, data[0]});
    return S_OK;
  }
  HRESULT InputEndOfStream(CMixerInputPin* pin) override {
    HRESULT hr = CBaseMuxerFilter::InputEndOfStream(pin);
    bool all = true;
    // Unconnected inputs are skipped: they get no end of stream, and waiting for them would keep
    // the event from ever being set.
    for (int i = 0; i < InputPinCount(); ++i)
      if (InputPin(i)->IsConnected() && !InputPin(i)->IsEndOfStream()) all = false;
    if (all) SetEvent(m_ended);
    return hr;
  }
  // Despite the name this returns a copy and leaves the list as it was, so a later call gives the
  // same records again, plus those added since.
  std::vector<Written> TakeWritten() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_written;
  }
  HANDLE Ended() const { return m_ended; }

 private:
  std::mutex m_lock;
  std::vector<Written> m_written;
  HANDLE m_ended;
};

struct MuxGraph {
  // Builds and connects the whole graph. It checks with EXPECT because the ASSERT macros contain a
  // return and cannot be used in a constructor. A muxer passed in as ownMuxer comes under the same
  // AddRef and Release as one made here, so the caller must not release it and may use its pointer
  // only while this object lives.
  explicit MuxGraph(InterleavingMode mode, bool stampAudio = true, bool emptyTimedFirst = false,
                    CTestMuxer* ownMuxer = nullptr) {
    McRegisterStreamingClasses();
    EXPECT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    HRESULT hr = S_OK;
    muxer = ownMuxer ? ownMuxer : new CTestMuxer(&hr);
    muxer->AddRef();
    EXPECT_EQ(muxer->put_Mode(mode), S_OK);
    CTestMediaSource::Options video;
    video.count = 25;  // 1 s of 40 ms frames
    CTestMediaSource::Options audio;
    audio.kind = CTestMediaSource::Kind::Audio;
    audio.count = 10;  // 1 s of 100 ms buffers
    audio.duration = 1000000;
    audio.stamp = stampAudio;
    // Both options go together: the first audio buffer is empty but has times, and the later ones
    // have data but no times.
    audio.stampFirstOnly = emptyTimedFirst;
    audio.emptyFirst = emptyTimedFirst;
    sources[0] = CTestMediaSource::Create(video);
    sources[1] = CTestMediaSource::Create(audio);
    EXPECT_EQ(graph->AddFilter(muxer, L"Muxer"), S_OK);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(graph->AddFilter(sources[i], i == 0 ? L"Video" : L"Audio"), S_OK);
      IPin* out = PinOf(sources[i], 0);
      IPin* in = PinOf(muxer, i);
      EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
      out->Release();
      in->Release();
    }
  }
  ~MuxGraph() {
    // A failed ASSERT can leave a test while the graph is still running, so it is stopped before
    // the filters are let go.
    control->Stop();
    control->Release();
    graph->Release();
    for (auto* source : sources) source->Release();
    muxer->Release();
  }
  // Waits up to 10 s for both inputs to end, then stops, and only then takes the list, since in
  // the queued modes the stop may still write samples that were waiting.
  std::vector<Written> RunToEnd() {
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_EQ(WaitForSingleObject(muxer->Ended(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(control->Stop(), S_OK);
    return muxer->TakeWritten();
  }

  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  CTestMuxer* muxer = nullptr;
  CTestMediaSource* sources[2] = {};
};

// Keeps the order of writing within one input and drops how the two inputs were interleaved.
std::vector<Written> OfPin(const std::vector<Written>& all, int pin) {
  std::vector<Written> out;
  std::copy_if(all.begin(), all.end(), std::back_inserter(out), [pin](const Written& w) { return w.pin == pin; });
  return out;
}

class MuxerModes : public ::testing::TestWithParam<InterleavingMode> {};

TEST_P(MuxerModes, EverySampleIsWrittenInItsOwnOrderWithItsTimes) {
  MuxGraph g(GetParam());
  const std::vector<Written> all = g.RunToEnd();
  const std::vector<Written> video = OfPin(all, 1), audio = OfPin(all, 2);
  ASSERT_EQ(video.size(), 25u);
  ASSERT_EQ(audio.size(), 10u);
  for (size_t i = 0; i < video.size(); ++i) {
    // Video frames last 400000 units, so sample 2 must run from 800000 to 1200000 and carry the
    // byte 3.
    EXPECT_EQ(video[i].start, REFERENCE_TIME(i) * 400000);
    EXPECT_EQ(video[i].stop, REFERENCE_TIME(i + 1) * 400000);
    EXPECT_EQ(video[i].first, BYTE(i + 1));
  }
  for (size_t i = 0; i < audio.size(); ++i) {
    EXPECT_EQ(audio[i].start, REFERENCE_TIME(i) * 1000000);
    EXPECT_EQ(audio[i].first, BYTE(i + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(AllModes, MuxerModes,
                         ::testing::Values(INTERLEAVE_NONE, INTERLEAVE_CAPTURE, INTERLEAVE_FULL,
                                           INTERLEAVE_NONE_BUFFERED));

// Full interleaving writes each input up to the latest stop written so far before the other
// takes its turn: the two time lines never drift apart by more than one sample of each.
TEST(MuxerBase, FullInterleavingFollowsTheStopTimes) {
  MuxGraph g(INTERLEAVE_FULL);
  const std::vector<Written> all = g.RunToEnd();
  ASSERT_EQ(all.size(), 35u);
  // Indexed by pin identifier, 1 or 2, so entry 0 stays unused.
  REFERENCE_TIME lastStop[3] = {0, 0, 0};
  for (const Written& w : all) {
    lastStop[w.pin] = w.stop;
    const int other = w.pin == 1 ? 2 : 1;
    // Both inputs last 10000000 units. Once one has reached that, the other may write the rest of
    // its samples without waiting, so the limit no longer applies.
    if (lastStop[other] >= 10000000) continue;  // the other input has finished
    // The allowed lead is one audio buffer, 1000000. Before any audio is written, video frames
    // starting at 0, 400000 and 800000 pass, while a fourth at 1200000 would fail.
    EXPECT_LE(w.start, std::max(lastStop[other], REFERENCE_TIME(0)) + 1000000)
        << "pin " << w.pin << " at " << w.start << " ran ahead of " << lastStop[other];
  }
}

// Samples without times continue from the previous stop with a duration from their format.
TEST(MuxerBase, SamplesWithoutTimesFollowEachOther) {
  MuxGraph g(INTERLEAVE_FULL, /*stampAudio=*/false);
  const std::vector<Written> audio = OfPin(g.RunToEnd(), 2);
  ASSERT_EQ(audio.size(), 10u);
  for (size_t i = 0; i < audio.size(); ++i) {
    // With no stamps from the source, the start is the sum of the durations before it: sample 3
    // must run from 3000000 to 4000000.
    EXPECT_EQ(audio[i].start, REFERENCE_TIME(i) * 1000000);
    EXPECT_EQ(audio[i].stop, REFERENCE_TIME(i + 1) * 1000000);
  }
}

// A timeless sample after an empty one with times takes its duration from the format instead of
// scaling by the empty sample's length.
TEST(MuxerBase, TimelessSampleAfterAnEmptyOne) {
  MuxGraph g(INTERLEAVE_NONE, /*stampAudio=*/true, /*emptyTimedFirst=*/true);
  const std::vector<Written> audio = OfPin(g.RunToEnd(), 2);
  // The empty sample is written too and counts as one of the ten. It keeps its own times, 0 to
  // 1000000, and the first timeless one must follow at 1000000 to 2000000.
  ASSERT_EQ(audio.size(), 10u);
  for (size_t i = 0; i < audio.size(); ++i) {
    EXPECT_EQ(audio[i].start, REFERENCE_TIME(i) * 1000000) << "sample " << i;
    EXPECT_EQ(audio[i].stop, REFERENCE_TIME(i + 1) * 1000000) << "sample " << i;
  }
}

// Holds the worker in the middle of a pass that has more video to write, until the filter stops.
class CGatedMuxer : public CTestMuxer {
 public:
  explicit CGatedMuxer(HRESULT* phr) : CTestMuxer(phr) { m_held = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~CGatedMuxer() override { CloseHandle(m_held); }
  HRESULT ProcessSample(CMixerInputPin* pin, IMediaSample* sample) override {
    // Recorded before the wait below, so the sample that holds the worker is already in the list
    // when the test stops the graph.
    HRESULT hr = CTestMuxer::ProcessSample(pin, sample);
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    // A video sample that ends before the pass's start time: the pass goes on taking video.
    if (!m_done && pin->Id() == 1 && start >= 1200000 && stop <= m_muxTime) {
      // Holds once only; later samples pass straight through. Frames are 400000 long, so a start
      // of 1200000 is first reached by the fourth.
      m_done = true;
      SetEvent(m_held);
      // Waiting on the filter's own stop event lets the worker go on exactly when stopping has
      // begun; the time limit keeps a failed test from hanging.
      WaitForSingleObject(StopEvent(), 10000);
    }
    return hr;
  }
  HANDLE Held() const { return m_held; }

 private:
  bool m_done = false;
  HANDLE m_held;
};

// Samples the worker takes while the filter is stopping are written, not lost: nothing is missing
// between what the worker wrote and what the stop wrote from the queues.
TEST(MuxerBase, StopInTheMiddleOfAPassLosesNothing) {
  HRESULT hr = S_OK;
  CGatedMuxer* gated = new CGatedMuxer(&hr);
  MuxGraph g(INTERLEAVE_FULL, true, false, gated);
  ASSERT_TRUE(SUCCEEDED(g.control->Run()));
  ASSERT_EQ(WaitForSingleObject(gated->Held(), 10000), WAIT_OBJECT_0);
  ASSERT_EQ(g.control->Stop(), S_OK);
  const std::vector<Written> video = OfPin(gated->TakeWritten(), 1);
  // The hold begins no earlier than the fourth frame, so at least four are recorded. The total
  // depends on how far the source got before the stop, and only gaps in the numbering count as a
  // loss.
  ASSERT_GE(video.size(), 4u);
  for (size_t i = 0; i < video.size(); ++i) ASSERT_EQ(video[i].first, BYTE(i + 1)) << "video sample " << i << " missing";
}

TEST(MuxerBase, ConfigurationFaces) {
  HRESULT hr = S_OK;
  CTestMuxer* muxer = new CTestMuxer(&hr);
  muxer->AddRef();
  IMuxerConfig* config = nullptr;
  ASSERT_EQ(muxer->QueryInterface(IID_IMuxerConfig, reinterpret_cast<void**>(&config)), S_OK);
  // Starts at 0, and the mode below at INTERLEAVE_NONE, so the expected defaults can only have
  // come from the calls.
  LONG value = 0;
  EXPECT_EQ(config->GetWriteWhilePaused(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(config->GetWriteWhilePaused(nullptr), E_POINTER);
  IConfigInterleaving* interleaving = nullptr;
  ASSERT_EQ(muxer->QueryInterface(IID_IConfigInterleaving, reinterpret_cast<void**>(&interleaving)), S_OK);
  InterleavingMode mode = INTERLEAVE_NONE;
  EXPECT_EQ(interleaving->get_Mode(&mode), S_OK);
  EXPECT_EQ(mode, INTERLEAVE_FULL);
  EXPECT_EQ(interleaving->put_Interleaving(nullptr, nullptr), E_NOTIMPL);
  // The two inputs alone, since CreateOutputPins adds nothing.
  EXPECT_EQ(muxer->GetPinCount(), 2);
  config->Release();
  interleaving->Release();
  muxer->Release();
}

}  // namespace

namespace {

// {4D5E6F70-8192-43A4-B5C6-D7E8F90A1B2C}
DEFINE_GUID(CLSID_TestWriter, 0x4D5E6F70, 0x8192, 0x43A4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9, 0x0A, 0x1B, 0x2C);

// Writes each sample's bytes into the file in the order the base hands them over.
class CTestWriter : public CBaseWriterFilter {
 public:
  explicit CTestWriter(HRESULT* phr) : CBaseWriterFilter(TEXT("Test writer"), nullptr, CLSID_TestWriter, phr) {}
  HRESULT CreateInputPins() override {
    HRESULT hr = S_OK;
    // With a null name the base makes one from the position, counted from 0, not from the
    // identifier: the input with identifier 1 becomes "Input 0".
    AddInputPin(nullptr, 1, &hr);
    AddInputPin(nullptr, 2, &hr);
    return hr;
  }
  HRESULT ProcessSample(CMixerInputPin*, IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    ULONG written = 0;
    // The stream belongs to the base and has to be open before the first sample arrives, which is
    // why a file name must be set before the filter starts.
    return m_outputStream->Write(data, static_cast<ULONG>(sample->GetActualDataLength()), &written);
  }
};

TEST(WriterBase, FileSinkAndWrittenFile) {
  HRESULT hr = S_OK;
  CTestWriter* writer = new CTestWriter(&hr);
  writer->AddRef();
  EXPECT_STREQ(static_cast<CBasePin*>(writer->GetPin(0))->Name(), L"Input 0");
  EXPECT_STREQ(static_cast<CBasePin*>(writer->GetPin(1))->Name(), L"Input 1");
  // One character more than the 260 of MAX_PATH.
  const std::wstring tooLong(261, L'x');
  EXPECT_EQ(writer->SetFileName(tooLong.c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  DWORD mode = 0;
  EXPECT_EQ(writer->GetMode(&mode), S_OK);
  EXPECT_EQ(mode, 1u);
  // Without a file name the writer cannot start.
  EXPECT_TRUE(FAILED(writer->Pause()));

  char folder[] = "/tmp/mc-writer-XXXXXX";
  // mkdtemp replaces the X characters in place, so the template has to be a writable array.
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/out.bin";
  // Copying char by char into a wide string is enough here because the path is plain ASCII.
  ASSERT_EQ(writer->SetFileName(std::wstring(path.begin(), path.end()).c_str(), nullptr), S_OK);
  {
    McRegisterStreamingClasses();
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    CTestMediaSource::Options video;
    video.count = 10;
    video.width = 4;
    video.height = 4;
    CTestMediaSource* source = CTestMediaSource::Create(video);
    graph->AddFilter(writer, L"Writer");
    graph->AddFilter(source, L"Source");
    IPin* out = PinOf(source, 0);
    // Only the first input is connected, so the graph must report completion although the second
    // never gets a sample or an end of stream.
    IPin* in = PinOf(writer, 0);
    ASSERT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    EXPECT_EQ(events->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    out->Release();
    in->Release();
    events->Release();
    control->Release();
    graph->Release();
    source->Release();
  }
  // The writer is still referenced at this point, so the file has to be complete after the stop
  // alone and not only once the filter is destroyed.
  FILE* file = fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // Larger than the 640 bytes expected, so a file that is too long is noticed as well.
  std::vector<BYTE> bytes(1000);
  bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
  fclose(file);
  ASSERT_EQ(bytes.size(), 10u * 64);
  // Each 4 by 4 frame fills 64 bytes with its number: bytes 0 to 63 hold 1, and byte 64 begins the
  // 2s.
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], BYTE(i / 64 + 1)) << "byte " << i;
  // The file goes first, because rmdir removes only an empty folder.
  remove(path.c_str());
  rmdir(folder);
  writer->Release();
}

}  // namespace
