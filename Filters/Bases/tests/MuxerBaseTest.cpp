#include <gtest/gtest.h>

#include <Bases/CBaseMuxerFilter.h>
#include <DirectShow/FilterGraph.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "TestMediaSources.h"

namespace {

// {2B7C1E90-3D4F-4A5B-8C6D-7E8F9A0B1C2D}
DEFINE_GUID(CLSID_TestMuxer, 0x2B7C1E90, 0x3D4F, 0x4A5B, 0x8C, 0x6D, 0x7E, 0x8F, 0x9A, 0x0B, 0x1C, 0x2D);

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
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::lock_guard<std::mutex> guard(m_lock);
    m_written.push_back({pin->Id(), start, stop, data[0]});
    return S_OK;
  }
  HRESULT InputEndOfStream(CMixerInputPin* pin) override {
    HRESULT hr = CBaseMuxerFilter::InputEndOfStream(pin);
    bool all = true;
    for (int i = 0; i < InputPinCount(); ++i)
      if (InputPin(i)->IsConnected() && !InputPin(i)->IsEndOfStream()) all = false;
    if (all) SetEvent(m_ended);
    return hr;
  }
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

IPin* PinOf(IBaseFilter* filter, int index) {
  IEnumPins* pins = nullptr;
  filter->EnumPins(&pins);
  IPin* pin = nullptr;
  for (int i = 0; i <= index; ++i) {
    if (pin) pin->Release();
    pin = nullptr;
    pins->Next(1, &pin, nullptr);
  }
  pins->Release();
  return pin;
}

struct MuxGraph {
  explicit MuxGraph(InterleavingMode mode, bool stampAudio = true, bool emptyTimedFirst = false) {
    McRegisterStreamingClasses();
    EXPECT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    HRESULT hr = S_OK;
    muxer = new CTestMuxer(&hr);
    muxer->AddRef();
    EXPECT_EQ(muxer->put_Mode(mode), S_OK);
    CTestMediaSource::Options video;
    video.count = 25;  // 1 s of 40 ms frames
    CTestMediaSource::Options audio;
    audio.kind = CTestMediaSource::Kind::Audio;
    audio.count = 10;  // 1 s of 100 ms buffers
    audio.duration = 1000000;
    audio.stamp = stampAudio;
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
    control->Stop();
    control->Release();
    graph->Release();
    for (auto* source : sources) source->Release();
    muxer->Release();
  }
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
  REFERENCE_TIME lastStop[3] = {0, 0, 0};
  for (const Written& w : all) {
    lastStop[w.pin] = w.stop;
    const int other = w.pin == 1 ? 2 : 1;
    if (lastStop[other] >= 10000000) continue;  // the other input has finished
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
    EXPECT_EQ(audio[i].start, REFERENCE_TIME(i) * 1000000);
    EXPECT_EQ(audio[i].stop, REFERENCE_TIME(i + 1) * 1000000);
  }
}

// A timeless sample after an empty one with times takes its duration from the format instead of
// scaling by the empty sample's length.
TEST(MuxerBase, TimelessSampleAfterAnEmptyOne) {
  MuxGraph g(INTERLEAVE_NONE, /*stampAudio=*/true, /*emptyTimedFirst=*/true);
  const std::vector<Written> audio = OfPin(g.RunToEnd(), 2);
  ASSERT_EQ(audio.size(), 10u);
  for (size_t i = 0; i < audio.size(); ++i) {
    EXPECT_EQ(audio[i].start, REFERENCE_TIME(i) * 1000000) << "sample " << i;
    EXPECT_EQ(audio[i].stop, REFERENCE_TIME(i + 1) * 1000000) << "sample " << i;
  }
}

TEST(MuxerBase, ConfigurationFaces) {
  HRESULT hr = S_OK;
  CTestMuxer* muxer = new CTestMuxer(&hr);
  muxer->AddRef();
  IMuxerConfig* config = nullptr;
  ASSERT_EQ(muxer->QueryInterface(IID_IMuxerConfig, reinterpret_cast<void**>(&config)), S_OK);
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
  EXPECT_EQ(muxer->GetPinCount(), 2);
  config->Release();
  interleaving->Release();
  muxer->Release();
}

}  // namespace
