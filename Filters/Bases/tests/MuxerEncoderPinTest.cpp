/*
 * Tests muxer input pins that pass their samples through an encoder before the muxer writes them,
 * in a plain kind and in one that encodes on its own thread. CEncoderMuxer creates the pin with an
 * inverting test encoder and records both the encoded samples and, in a log shared with the
 * encoder, the order of calls. EncoderMuxGraph supplies the source and the graph; connecting is
 * left to each test, as the pin already sets up the encoder then. The tests check the call order,
 * the encoded data and times, and that a stop leaves nothing unwritten.
 */
#include <gtest/gtest.h>

#include <Bases/CBaseMuxerFilter.h>
#include <Bases/CBaseThreadMuxerEncoderPin.h>
#include <DirectShow/FilterGraph.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "TestEncoders.h"
#include "TestMediaSources.h"

namespace {

// {8E9FA0B1-C2D3-44E5-96F7-0819A2B3C4D5}
DEFINE_GUID(CLSID_TestEncoderMuxer, 0x8E9FA0B1, 0xC2D3, 0x44E5, 0x96, 0xF7, 0x08, 0x19, 0xA2, 0xB3, 0xC4, 0xD5);

struct Written {
  REFERENCE_TIME start, stop;
  BYTE first;
  LONG length;
};

// One encoder input; records what it writes and the hooks the pin reaches, in one log with the
// encoder's calls.
class CEncoderMuxer : public CBaseMuxerFilter {
 public:
  // The flag picks the kind of pin. Virtual calls made during the base constructor do not reach
  // this class, so the flag is set whenever CreateInputPin reads it.
  CEncoderMuxer(bool threaded, HRESULT* phr)
      : CBaseMuxerFilter(TEXT("Test encoder muxer"), nullptr, CLSID_TestEncoderMuxer, phr), m_threaded(threaded) {
    m_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~CEncoderMuxer() override { CloseHandle(m_ended); }

  CMixerInputPin* CreateInputPin(LPCWSTR name, int id, HRESULT* phr) override {
    // Made before the pin because both pin constructors take it. The encoder writes into the
    // muxer's own log, which is what makes the order between its calls and the hooks visible.
    encoder = new CTestInvertEncoder(&log);
    encoder->NonDelegatingAddRef();
    if (m_threaded)
      return new CBaseThreadMuxerEncoderPin(TEXT("Threaded encoder input"), this, phr, name, id, encoder, TRUE);
    return new CBaseMuxerEncoderPin(TEXT("Encoder input"), this, phr, name, id, encoder, TRUE);
  }
  HRESULT CreateInputPins() override {
    HRESULT hr = S_OK;
    AddInputPin(L"Video", 1, &hr);
    return hr;
  }
  HRESULT CreateOutputPins() override { return S_OK; }
  HRESULT ProcessSample(CMixerInputPin*, IMediaSample* sample) override {
    // Zeroed first, so a sample without times is recorded as 0 to 0 and not with leftover values.
    Written w{};
    sample->GetTime(&w.start, &w.stop);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    w.first = data[0];
    w.length = sample->GetActualDataLength();
    std::lock_guard<std::mutex> guard(m_lock);
    m_written.push_back(w);
    return S_OK;
  }
  HRESULT InputEndOfStream(CMixerInputPin* pin) override {
    HRESULT hr = CBaseMuxerFilter::InputEndOfStream(pin);
    // There is a single input, so its end is the end of everything. It says only that the stream
    // has reached the pin: the threaded kind may still be encoding, and queued samples may still
    // be unwritten.
    SetEvent(m_ended);
    return hr;
  }
  // This hook and the ones below accept everything and add only a log entry, whose place among the
  // encoder's entries is what the tests examine.
  HRESULT CheckInputType(CMixerInputPin*, const CMediaType*) override {
    log.Add("CheckInputType");
    return S_OK;
  }
  HRESULT SetInputType(CMixerInputPin*, const CMediaType*) override {
    log.Add("SetInputType");
    return S_OK;
  }
  HRESULT BreakInputConnect(CMixerInputPin*) override {
    log.Add("BreakInputConnect");
    return S_OK;
  }
  HRESULT ActivateInput(CMixerInputPin*) override {
    log.Add("ActivateInput");
    return S_OK;
  }
  HRESULT DeactivateInput(CMixerInputPin*) override {
    log.Add("DeactivateInput");
    return S_OK;
  }

  std::vector<Written> TakeWritten() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_written;
  }
  HANDLE Ended() const { return m_ended; }

  CallLog log;
  CTestInvertEncoder* encoder = nullptr;

 private:
  bool m_threaded;
  std::mutex m_lock;
  std::vector<Written> m_written;
  HANDLE m_ended;
};

struct EncoderMuxGraph {
  // Builds the graph but leaves the pins unconnected. Both pins are kept until the destructor, so
  // a test can also disconnect them one by one.
  EncoderMuxGraph(bool threaded, InterleavingMode mode, int count) {
    McRegisterStreamingClasses();
    EXPECT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    HRESULT hr = S_OK;
    muxer = new CEncoderMuxer(threaded, &hr);
    muxer->AddRef();
    muxer->put_Mode(mode);
    CTestMediaSource::Options video;
    video.count = count;
    video.width = 4;
    video.height = 4;
    source = CTestMediaSource::Create(video);
    graph->AddFilter(muxer, L"Muxer");
    graph->AddFilter(source, L"Source");
    out = PinOf(source, 0);
    in = PinOf(muxer, 0);
  }
  ~EncoderMuxGraph() {
    control->Stop();
    out->Release();
    in->Release();
    control->Release();
    graph->Release();
    source->Release();
    muxer->Release();
  }
  HRESULT Connect() { return graph->ConnectDirect(out, in, nullptr); }

  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  CEncoderMuxer* muxer = nullptr;
  CTestMediaSource* source = nullptr;
  IPin* out = nullptr;
  IPin* in = nullptr;
};

// Position of the first `call` at or after `from`; calls.size() when there is none.
size_t Find(const std::vector<std::string>& calls, const std::string& call, size_t from = 0) {
  // Clamping the start lets a failed search feed the next one: in a log of 5 entries a missing
  // call gives 5, and searching on from 5 gives 5 again. Whole strings are compared, so
  // "SetConfig" does not match "SetConfig(null)".
  return static_cast<size_t>(std::find(calls.begin() + std::min(from, calls.size()), calls.end(), call) - calls.begin());
}

class EncoderPinKinds : public ::testing::TestWithParam<bool> {};

TEST_P(EncoderPinKinds, EncoderCallsFollowThePin) {
  EncoderMuxGraph g(GetParam(), INTERLEAVE_FULL, 3);
  ASSERT_EQ(g.Connect(), S_OK);
  std::vector<std::string> calls = g.muxer->log.Take();
  // The type goes to the encoder only after the base accepted and set it.
  const size_t check = Find(calls, "CheckInputType");
  ASSERT_LT(check, calls.size());
  EXPECT_LT(Find(calls, "SetConfig", check), calls.size());
  const size_t set = Find(calls, "SetInputType");
  ASSERT_LT(set, calls.size());
  // Nothing may come between the two: with SetInputType at position 3, SetConfig has to be at 4.
  EXPECT_EQ(Find(calls, "SetConfig", set), set + 1);
  EXPECT_TRUE(g.muxer->encoder->IsStarted());

  // The pin answers the encoder's interfaces as the encoder's own, and its own IEncoderActive.
  IEncoderConfig* config = nullptr;
  ASSERT_EQ(g.in->QueryInterface(IID_IEncoderConfig, reinterpret_cast<void**>(&config)), S_OK);
  // The same pointer, not a wrapper: settings made through the pin reach the encoder directly.
  EXPECT_EQ(config, static_cast<IEncoderConfig*>(g.muxer->encoder));
  config->Release();
  IEncoderActive* active = nullptr;
  ASSERT_EQ(g.in->QueryInterface(IID_IEncoderActive, reinterpret_cast<void**>(&active)), S_OK);
  // Starts as TRUE so that the FALSE expected below must have been written by the call.
  BOOL isActive = TRUE;
  EXPECT_EQ(active->IsActive(&isActive), S_OK);
  EXPECT_FALSE(isActive);
  EXPECT_EQ(active->IsActive(nullptr), E_POINTER);

  // Activation flushes and restarts the encoder before the pin activates; deactivation restarts it
  // after.
  ASSERT_TRUE(SUCCEEDED(g.control->Pause()));
  EXPECT_EQ(active->IsActive(&isActive), S_OK);
  EXPECT_TRUE(isActive);
  calls = g.muxer->log.Take();
  const size_t flush = Find(calls, "Flush");
  const size_t restart = Find(calls, "Restart", flush);
  // One comparison covers all three calls. If Flush or Restart is missing, restart equals the size
  // of the log, and no position is greater than that.
  EXPECT_LT(restart, Find(calls, "ActivateInput")) << "encoder restarted after the pin activated";
  // Needed as well, because a missing ActivateInput would let the comparison above pass.
  EXPECT_LT(Find(calls, "ActivateInput"), calls.size());
  ASSERT_EQ(g.control->Stop(), S_OK);
  calls = g.muxer->log.Take();
  const size_t deactivate = Find(calls, "DeactivateInput");
  ASSERT_LT(deactivate, calls.size());
  EXPECT_LT(Find(calls, "Restart", deactivate), calls.size());
  active->Release();

  // Disconnecting takes the type away before the base breaks the connection.
  ASSERT_EQ(g.graph->Disconnect(g.in), S_OK);
  calls = g.muxer->log.Take();
  const size_t cleared = Find(calls, "SetConfig(null)");
  ASSERT_LT(cleared, calls.size());
  EXPECT_LT(cleared, Find(calls, "BreakInputConnect"));
  EXPECT_FALSE(g.muxer->encoder->IsStarted());
  // The filter graph's Disconnect works on one pin only, so the source's side has to be
  // disconnected separately.
  g.graph->Disconnect(g.out);

  // The type the encoder produces exists only while connected.
  auto* pin = static_cast<CBaseMuxerEncoderPin*>(g.muxer->GetPin(0));
  EXPECT_EQ(pin->GetEncoderType(), nullptr);
}

struct ModeCase {
  bool threaded;
  InterleavingMode mode;
};

class EncoderPinModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(EncoderPinModes, EncodedSamplesAreWrittenInOrderWithTheirTimes) {
  EncoderMuxGraph g(GetParam().threaded, GetParam().mode, 25);
  ASSERT_EQ(g.Connect(), S_OK);
  // The caller owns the returned type and has to free it with DeleteMediaType.
  AM_MEDIA_TYPE* produced = static_cast<CBaseMuxerEncoderPin*>(g.muxer->GetPin(0))->GetEncoderType();
  ASSERT_NE(produced, nullptr);
  EXPECT_EQ(produced->majortype, MEDIATYPE_Video);
  EXPECT_EQ(produced->cbFormat, sizeof(VIDEOINFOHEADER));  // the encoder's configuration
  DeleteMediaType(produced);

  ASSERT_TRUE(SUCCEEDED(g.control->Run()));
  ASSERT_EQ(WaitForSingleObject(g.muxer->Ended(), 10000), WAIT_OBJECT_0);
  ASSERT_EQ(g.control->Stop(), S_OK);
  const std::vector<Written> written = g.muxer->TakeWritten();
  ASSERT_EQ(written.size(), 25u);
  for (size_t i = 0; i < written.size(); ++i) {
    // The encoder inverts each byte: sample 0 arrives as 1 and is written as 254. The outer BYTE
    // is needed because ~ works on int and would give -2.
    EXPECT_EQ(written[i].first, BYTE(~BYTE(i + 1))) << "sample " << i;
    EXPECT_EQ(written[i].length, 64);
    // The times must survive encoding unchanged: sample 24 runs from 9600000 to 10000000.
    EXPECT_EQ(written[i].start, REFERENCE_TIME(i) * 400000) << "sample " << i;
    EXPECT_EQ(written[i].stop, REFERENCE_TIME(i + 1) * 400000);
  }
}

INSTANTIATE_TEST_SUITE_P(PinsAndModes, EncoderPinModes,
                         ::testing::Values(ModeCase{false, INTERLEAVE_NONE}, ModeCase{false, INTERLEAVE_FULL},
                                           ModeCase{true, INTERLEAVE_NONE}, ModeCase{true, INTERLEAVE_FULL},
                                           ModeCase{true, INTERLEAVE_CAPTURE}));

INSTANTIATE_TEST_SUITE_P(PlainAndThreaded, EncoderPinKinds, ::testing::Values(false, true));

// What the encoder thread still holds when the graph stops is written before the filter stops.
class ThreadedStop : public ::testing::TestWithParam<InterleavingMode> {};

TEST_P(ThreadedStop, EverythingReceivedIsWritten) {
  EncoderMuxGraph g(true, GetParam(), 5);
  ASSERT_EQ(g.Connect(), S_OK);
  // Set before the graph runs, so the encoder cannot get past the chosen call before the test is
  // waiting for it.
  g.muxer->encoder->HoldEncode(2);
  ASSERT_TRUE(SUCCEEDED(g.control->Run()));
  ASSERT_EQ(WaitForSingleObject(g.muxer->encoder->Entered(), 10000), WAIT_OBJECT_0);
  // Every sample has reached the pin once the end of the stream has.
  ASSERT_EQ(WaitForSingleObject(g.muxer->Ended(), 10000), WAIT_OBJECT_0);
  // Opened only after the end of the stream has arrived, then followed at once by the stop, so the
  // stop finds samples that the encoder thread has yet to finish.
  g.muxer->encoder->OpenGate();
  ASSERT_EQ(g.control->Stop(), S_OK);
  const std::vector<Written> written = g.muxer->TakeWritten();
  // All five samples, including those still held back when the stream ended, have to be written by
  // the time Stop returns.
  ASSERT_EQ(written.size(), 5u);
  for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i].first, BYTE(~BYTE(i + 1))) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(WrittenAtOnceOrQueued, ThreadedStop, ::testing::Values(INTERLEAVE_NONE, INTERLEAVE_FULL));

}  // namespace
