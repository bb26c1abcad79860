// The graph base over a real file graph: building on demand, events through the notify window,
// event mapping, volume and mute.
#include <Capturing/DSFilterGraphBase.h>
#include <DirectShow/EvCode.h>
#include <gtest/gtest.h>
#include <User/WinUser.h>

#include <vector>

#include "TestSupport.h"

using namespace captest;

namespace {

// Plays a file through intelligent connection.
class FileGraph : public DSFilterGraphBase {
 public:
  // Counts the call first, so failed builds count too. The base makes the graph, RenderFile fills
  // it with the filters for path, and AttachControls comes last because it works on the finished
  // graph. Any success code it returns is reduced to S_OK.
  HRESULT BuildGraph() override {
    ++builds;
    HRESULT hr = DSFilterGraphBase::BuildGraph();
    if (FAILED(hr)) return hr;
    hr = m_graph->RenderFile(path.c_str(), nullptr);
    if (FAILED(hr)) {
      // Drops the graph the base has just made, since a failed build must leave GetGraph null.
      FreeGraph();
      return hr;
    }
    hr = AttachControls();
    return FAILED(hr) ? hr : S_OK;
  }
  std::wstring path;
  // Tells a rebuilt graph from one that was used again.
  int builds = 0;
};

class GraphBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_wav = m_dir.Path("tone.wav");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5 -ac 2", m_wav));
    m_graph.path = Wide(m_wav);
  }
  ScratchDir m_dir;
  std::string m_wav;
  FileGraph m_graph;
};

}  // namespace

TEST_F(GraphBaseTest, RunBuildsOnDemandAndStopTearsDown) {
  HWND window = MakeGraphNotifyWindow();
  ASSERT_NE(window, nullptr);
  m_graph.SetNotifyWindow(window);
  EXPECT_EQ(m_graph.GetDuration(), -1);
  ASSERT_EQ(m_graph.Run(), S_OK);
  EXPECT_EQ(m_graph.builds, 1);
  EXPECT_TRUE(m_graph.IsActive());
  // Durations are in units of 100 ns, so 0.5 s is 5000000 and the tolerance of 100000 is 10 ms.
  EXPECT_NEAR(static_cast<double>(m_graph.GetDuration()), 5000000.0, 100000.0);
  // The completion arrives as a posted message to the notify window.
  EXPECT_EQ(PumpUntilGraphEvent(window, 10000), 1);

  EXPECT_EQ(m_graph.Stop(), S_OK);
  EXPECT_FALSE(m_graph.IsBuilt());
  // The first Stop has already taken the graph down, so there is nothing left to stop. The Run
  // after it has to build again, which brings builds to 2.
  EXPECT_EQ(m_graph.Stop(), E_FAIL);
  ASSERT_EQ(m_graph.Run(), S_OK);
  EXPECT_EQ(m_graph.builds, 2);
  EXPECT_TRUE(m_graph.IsActive());
  ASSERT_TRUE(SUCCEEDED(m_graph.Pause()));
  EXPECT_TRUE(m_graph.IsPaused());
  m_graph.Stop();
  DestroyWindow(window);
}

TEST_F(GraphBaseTest, FailingBuildLeavesNothingRunning) {
  m_graph.path = Wide(m_dir.Path("missing.wav"));
  const HRESULT run = m_graph.Run();
  EXPECT_TRUE(FAILED(run));
  EXPECT_FALSE(m_graph.IsBuilt());
  EXPECT_FALSE(m_graph.IsActive());
  // Pause builds on demand just as Run does, and so meets the same error.
  EXPECT_EQ(m_graph.Pause(), run);
  EXPECT_EQ(m_graph.GetGraph(), nullptr);
}

TEST_F(GraphBaseTest, CheckEventsMapsTheDrainedEvents) {
  HWND window = MakeGraphNotifyWindow();
  m_graph.SetNotifyWindow(window);
  ASSERT_TRUE(SUCCEEDED(m_graph.Pause()));
  IMediaEventEx* events = nullptr;
  ASSERT_EQ(m_graph.GetGraph()->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events)), S_OK);
  // By default the graph holds EC_COMPLETE back until all streams have reported, then passes on a
  // single one. With that cancelled, each one sent below reaches the queue.
  events->CancelDefaultHandling(EC_COMPLETE);
  events->Release();
  IMediaEventSink* sink = nullptr;
  ASSERT_EQ(m_graph.GetGraph()->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)), S_OK);

  struct Event {
    LONG code;
    LONG_PTR parameter;
  };
  // One CheckEvents call drains all events of a row. An abort wins over a completion in either
  // order, and an abort whose parameter is no failure code, such as 1, becomes E_FAIL. Completion
  // gives 1 even with another event after it.
  struct Case {
    std::vector<Event> events;
    HRESULT expected;
  } cases[] = {
      {{}, 0},
      {{{EC_COMPLETE, S_OK}, {EC_COMPLETE, S_OK}, {EC_ERRORABORT, E_OUTOFMEMORY}}, E_OUTOFMEMORY},
      {{{EC_ERRORABORT, E_OUTOFMEMORY}, {EC_COMPLETE, S_OK}}, E_OUTOFMEMORY},
      {{{EC_USERABORT, 0}}, E_FAIL},
      {{{EC_ERRORABORT, 1}}, E_FAIL},
      {{{EC_COMPLETE, S_OK}, {EC_PAUSED, S_OK}}, 1},
      {{{EC_PAUSED, S_OK}}, 0},
  };
  // Empties the queue of what pausing has put there, so that the first row really starts with no
  // events.
  m_graph.CheckEvents();
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    for (const Event& e : cases[i].events) sink->Notify(e.code, e.parameter, 0);
    EXPECT_EQ(m_graph.CheckEvents(), cases[i].expected) << "case " << i;
  }
  sink->Release();
  m_graph.Stop();
  DestroyWindow(window);
}

TEST_F(GraphBaseTest, MuteHoldsTheVolumeUntilUnmuted) {
  ASSERT_TRUE(SUCCEEDED(m_graph.Pause()));
  ASSERT_TRUE(m_graph.HasAudio());
  IBasicAudio* audio = nullptr;
  ASSERT_EQ(m_graph.GetGraph()->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)), S_OK);
  // Volumes run from -10000 to 0, so a 1 left here shows that get_Volume wrote nothing.
  LONG volume = 1;
  m_graph.SetMute(true);
  // Set while muted, the value is only remembered: the graph stays at -10000, which is silence,
  // and takes on -2000, or 20 dB down, when unmuted.
  m_graph.SetVolume(-2000);
  audio->get_Volume(&volume);
  EXPECT_EQ(volume, -10000);
  m_graph.SetMute(false);
  audio->get_Volume(&volume);
  EXPECT_EQ(volume, -2000);
  audio->Release();
  // The volume survives rebuilding.
  m_graph.Stop();
  ASSERT_TRUE(SUCCEEDED(m_graph.Pause()));
  ASSERT_EQ(m_graph.GetGraph()->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)), S_OK);
  audio->get_Volume(&volume);
  EXPECT_EQ(volume, -2000);
  audio->Release();
  m_graph.Stop();
}
