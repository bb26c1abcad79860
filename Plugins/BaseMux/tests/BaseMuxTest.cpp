// The base muxer between test sources and an in-memory stream sink: what reaches WritePacket, in what
// order, and when the run ends.
#include <BaseMux/CBaseMux.h>
#include <DirectShow/EvCode.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "StreamSinkFilter.h"
#include "support/GraphFixture.h"
#include "support/PacketSource.h"

namespace {

using filtertest::Graph;
using filtertest::Packet;
using filtertest::PacketSource;
using filtertest::StreamSpec;

// {6E1F3A52-8C4B-4D7E-9A10-2B3C4D5E6F70}
DEFINE_GUID(CLSID_TestBaseMux, 0x6E1F3A52, 0x8C4B, 0x4D7E, 0x9A, 0x10, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70);

struct Written {
  LONG input;
  LONGLONG start;
};

// Writes "H", one byte per packet and "T" through the downstream stream, and records the packets.
class CTestMux : public CBaseMux {
 public:
  explicit CTestMux(BOOL repair, HRESULT* phr) : CBaseMux(TEXT("test mux"), nullptr, CLSID_TestBaseMux, repair, phr) {}
  DECLARE_IUNKNOWN
  HRESULT WriteHeader() override {
    WriteBytes("H", 1);
    return S_OK;
  }
  HRESULT WritePacket(CMuxInterPacket* packet, CBaseMuxInputPin* pin) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_written.push_back({pin->Index(), packet->m_start});
    WriteBytes(packet->m_data, 1);
    return S_OK;
  }
  HRESULT WriteTrailer() override {
    WriteBytes("T", 1);
    return S_OK;
  }
  std::vector<Written> TakeWritten() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_written;
  }

 private:
  std::mutex m_mutex;
  std::vector<Written> m_written;
};

StreamSpec Stream(const GUID& subtype, REFERENCE_TIME avgTimePerFrame, std::vector<Packet> packets) {
  StreamSpec spec;
  spec.type.InitMediaType();
  spec.type.majortype = MEDIATYPE_Video;
  spec.type.subtype = subtype;
  spec.type.formattype = FORMAT_VideoInfo;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(spec.type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  std::memset(vih, 0, sizeof(*vih));
  vih->AvgTimePerFrame = avgTimePerFrame;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  spec.packets = std::move(packets);
  return spec;
}

std::vector<Packet> Timed(int count, REFERENCE_TIME step, REFERENCE_TIME first = 0, BYTE mark = 'a') {
  std::vector<Packet> packets;
  for (int i = 0; i < count; ++i) {
    Packet p;
    p.data = {BYTE(mark + i % 20)};
    p.start = first + i * step;
    p.stop = p.start + step;
    packets.push_back(p);
  }
  return packets;
}

const GUID kAvc1 = {MAKEFOURCC('A', 'V', 'C', '1'), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kOther = {MAKEFOURCC('T', 'E', 'S', 'T'), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

struct MuxGraph {
  Graph graph;
  PacketSource* source;
  CTestMux* mux;
  mp4test::StreamSinkFilter* sink = nullptr;

  // Without the sink the muxer itself reports the end of the run to the graph.
  MuxGraph(const std::vector<StreamSpec>& streams, BOOL repair = FALSE, bool withSink = true) {
    source = new PacketSource(streams);
    source->AddRef();
    HRESULT hr = S_OK;
    mux = new CTestMux(repair, &hr);
    mux->AddRef();
    EXPECT_EQ(graph.Add(source, L"source"), S_OK);
    EXPECT_EQ(graph.Add(mux, L"mux"), S_OK);
    for (size_t i = 0; i < streams.size(); ++i) EXPECT_EQ(graph.Connect(source->Pin(int(i)), mux->GetPin(int(i) + 1)), S_OK);
    if (!withSink) return;
    sink = new mp4test::StreamSinkFilter();
    sink->AddRef();
    EXPECT_EQ(graph.Add(sink, L"sink"), S_OK);
    EXPECT_EQ(graph.Connect(mux->GetPin(0), sink->GetPin(0)), S_OK);
  }
  ~MuxGraph() {
    graph.Control()->Stop();
    if (sink) sink->Release();
    mux->Release();
    source->Release();
  }
  // Runs until the sink sees the end of the stream, then stops.
  bool RunToEnd() {
    if (FAILED(graph.Control()->Run())) return false;
    const bool ended = sink ? sink->Pin()->WaitForEnd(10000) : graph.WaitForEvent(EC_COMPLETE, 10000);
    graph.Control()->Stop();
    return ended;
  }
};

// Both inputs' packets all reach the file in time order: one input ending early ends nothing else.
TEST(BaseMux, EveryInputIsWrittenInTimeOrderToItsEnd) {
  MuxGraph g({Stream(kOther, 0, Timed(3, 400000)), Stream(kOther, 0, Timed(40, 100000, 0, 'A'))});
  EXPECT_EQ(g.mux->GetPinCount(), 4);  // "Out", "In 0", "In 1" and a free "In 2"
  ASSERT_TRUE(g.RunToEnd());
  const std::vector<Written> written = g.mux->TakeWritten();
  ASSERT_EQ(written.size(), 43u);
  for (size_t i = 1; i < written.size(); ++i) {
    EXPECT_LE(written[i - 1].start, written[i].start) << "packet " << i;
    if (written[i - 1].start == written[i].start) EXPECT_LT(written[i - 1].input, written[i].input);
  }
  const auto& bytes = g.sink->Pin()->bytes;
  ASSERT_EQ(bytes.size(), 45u);
  EXPECT_EQ(bytes.front(), 'H');
  EXPECT_EQ(bytes.back(), 'T');
}

// After a discontinuity an input drops non-sync samples (29 at most); the other input is untouched.
TEST(BaseMux, ResynchronisationIsPerInput) {
  std::vector<Packet> video = Timed(40, 100000);
  for (Packet& p : video) p.sync = false;
  video[0].discontinuity = true;
  MuxGraph g({Stream(kOther, 0, video), Stream(kOther, 0, Timed(20, 100000, 0, 'A'))});
  ASSERT_TRUE(g.RunToEnd());
  int first = 0, second = 0;
  LONGLONG firstStart = -1;
  for (const Written& w : g.mux->TakeWritten()) {
    if (w.input == 0 && firstStart < 0) firstStart = w.start;
    (w.input == 0 ? first : second)++;
  }
  EXPECT_EQ(first, 11);
  EXPECT_EQ(firstStart, 29 * 100000);
  EXPECT_EQ(second, 20);
}

// 'AVC1' samples all stamped 0 are put on the frame grid, from 0 again in every run.
TEST(BaseMux, H264TimeRepairStartsAgainEachRun) {
  std::vector<Packet> zero = Timed(6, 0);
  MuxGraph g({Stream(kAvc1, 400000, zero)}, TRUE, false);
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(g.RunToEnd()) << "run " << run;
    std::vector<LONGLONG> starts;
    for (const Written& w : g.mux->TakeWritten()) starts.push_back(w.start);
    ASSERT_EQ(starts.size(), size_t(6 * (run + 1)));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(starts[size_t(6 * run + i)], i * 400000) << "run " << run << " sample " << i;
  }
}

// A stream that fills up: the first failed write aborts the graph with its code, once, and nothing
// more is written.
TEST(BaseMux, WriteFailureAbortsTheGraphOnce) {
  MuxGraph g({Stream(kOther, 0, Timed(20, 100000))});
  g.sink->Pin()->limit = 5;  // the header and four packets
  ASSERT_EQ(g.graph.Control()->Run(), S_OK);
  LONG_PTR error = 0;
  ASSERT_TRUE(g.graph.WaitForEvent(EC_ERRORABORT, 10000, &error));
  EXPECT_EQ(HRESULT(error), STG_E_MEDIUMFULL);
  g.graph.Control()->Stop();
  for (LONG code : g.graph.Drain()) EXPECT_NE(code, EC_ERRORABORT);
  EXPECT_EQ(g.sink->Pin()->bytes.size(), 5u);
}

}  // namespace
