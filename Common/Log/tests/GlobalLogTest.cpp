// The process-wide log: the call pair, the logger it holds and the call-site macro.
#include <Log/GlobalLog.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LogTestSupport.h"

namespace {

using logtest::XmlEvent;

// The first field of that name wins. The marker tells an absent field from one that is present but
// empty.
std::string Field(const XmlEvent& event, const std::string& name) {
  for (const auto& field : event) {
    if (field.first == name) return field.second;
  }
  return "<missing>";
}

// Starts every test with a fresh XML logger.
class GlobalLogTest : public ::testing::Test {
 protected:
  // SelectXmlLogger keeps an XML logger that is already selected, along with its file. Going
  // through the trace logger first drops the one left by the previous test.
  void SetUp() override {
    CGlobalLog::SelectLogger(LOGGER_TRACE);
    CGlobalLog::SelectXmlLogger();
  }
  logtest::TempDir dir;
};

void Log(LONG type, const char* text, HRESULT hr) {
  ILogMessage* message = CreateLogMessage(type, "GlobalLogTest::Log", 7, "tests\\GlobalLogTest.cpp", text, hr);
  ASSERT_NE(nullptr, message);
  WriteLogMessage(message);
  message->Release();
}

TEST_F(GlobalLogTest, MessagesBeforeTheFileReachItWithTheNextMessage) {
  // A null message must pass without effect: the count below is 3, not 4.
  WriteLogMessage(nullptr);
  Log(LOGTYPE_ERROR, "first", E_FAIL);
  Log(LOGTYPE_WARNING, "second", S_OK);
  CGlobalLog::SetLevelMask();
  const std::wstring path = dir.WideFile("Session.log");
  CGlobalLog::SetLogFile(path.c_str());
  // Setting the path writes nothing yet. The next message saves all three events at once, the two
  // gathered earlier among them.
  EXPECT_FALSE(logtest::FileExists(dir.File("Session.log")));
  Log(LOGTYPE_INFORMATION, "third", S_OK);
  std::vector<XmlEvent> events;
  ASSERT_TRUE(logtest::ReadXmlLog(dir.File("Session.log"), &events));
  ASSERT_EQ(3u, events.size());
  EXPECT_EQ("first", Field(events[0], "Message"));
  EXPECT_EQ("Error", Field(events[0], "Type"));
  EXPECT_EQ("0x80004005 (\"E_FAIL\")", Field(events[0], "HRESULT"));
  EXPECT_EQ("GlobalLogTest::Log", Field(events[0], "Target"));
  EXPECT_EQ("tests\\GlobalLogTest.cpp", Field(events[0], "Source"));
  EXPECT_EQ("7", Field(events[0], "Line"));
  EXPECT_EQ("Warning", Field(events[1], "Type"));
  // A zero HRESULT and the type word of an information message are left out of the event, so both
  // lookups give the marker.
  EXPECT_EQ("<missing>", Field(events[1], "HRESULT"));
  EXPECT_EQ("<missing>", Field(events[2], "Type"));
  EXPECT_EQ("third", Field(events[2], "Message"));
}

TEST_F(GlobalLogTest, SelectXmlLoggerKeepsTheLoggerAndItsFile) {
  const std::wstring path = dir.WideFile("kept.log");
  CGlobalLog::SetLogFile(path.c_str());
  ILogger* before = CGlobalLog::GetLogger();
  ASSERT_NE(nullptr, before);
  CGlobalLog::SelectXmlLogger();
  ILogger* after = CGlobalLog::GetLogger();
  // GetLogger hands out a reference of its own each time, so before and after are released
  // separately even though they are the same pointer.
  EXPECT_EQ(before, after);
  IFileLog* file = nullptr;
  ASSERT_EQ(S_OK, after->QueryInterface(__uuidof(IFileLog), reinterpret_cast<void**>(&file)));
  ASSERT_NE(nullptr, file->GetFile());
  EXPECT_EQ(path, file->GetFile());
  file->Release();
  after->Release();
  before->Release();
}

TEST_F(GlobalLogTest, HandedOutLoggerOutlivesItsReplacement) {
  ILogger* held = CGlobalLog::GetLogger();
  ASSERT_NE(nullptr, held);
  IFileLog* file = nullptr;
  held->QueryInterface(__uuidof(IFileLog), reinterpret_cast<void**>(&file));
  const std::wstring path = dir.WideFile("held.log");
  file->SetFile(path.c_str());
  CGlobalLog::SelectLogger(LOGGER_TRACE);  // the global log lets go of the XML logger
  ILogMessage* message = CreateLogMessage(LOGTYPE_ERROR, "A::B", 1, "a.cpp", "still here", E_FAIL);
  // The test's own reference keeps the replaced logger working, with its file still set.
  EXPECT_EQ(S_OK, held->Log(message));
  std::vector<XmlEvent> events;
  ASSERT_TRUE(logtest::ReadXmlLog(dir.File("held.log"), &events));
  EXPECT_EQ(1u, events.size());
  // The trace logger has no file: setting one does nothing.
  CGlobalLog::SetLogFile(dir.WideFile("ignored.log").c_str());
  {
    logtest::TraceCapture capture;
    WriteLogMessage(message);
    EXPECT_EQ("Error\tstill here\n", capture.Text());
  }
  EXPECT_FALSE(logtest::FileExists(dir.File("ignored.log")));
  message->Release();
  file->Release();
  held->Release();
  CGlobalLog::SelectLogger(0);  // no logger at all
  EXPECT_EQ(nullptr, CGlobalLog::GetLogger());
  // Without a logger both the message and the mask change below must be harmless.
  Log(LOGTYPE_ERROR, "nowhere", E_FAIL);
  CGlobalLog::SetLevelMask();
}

class Widget {
 public:
  int Draw() {
    // Draw returns the line of the macro as __LINE__ - 1, so the return statement has to stay
    // directly below it; a line put between the two breaks the comparison with the Line field.
    MC_LOG(LOGTYPE_WARNING, "Unexpected failure while drawing", E_POINTER);
    return __LINE__ - 1;
  }
};

TEST_F(GlobalLogTest, CallSiteMacroNamesClassAndMethod) {
  CGlobalLog::SetLogFile(dir.WideFile("macro.log").c_str());
  const int line = Widget().Draw();
  std::vector<XmlEvent> events;
  ASSERT_TRUE(logtest::ReadXmlLog(dir.File("macro.log"), &events));
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ("Widget::Draw", Field(events[0], "Target"));
  EXPECT_EQ(__FILE__, Field(events[0], "Source"));
  EXPECT_EQ(std::to_string(line), Field(events[0], "Line"));
  EXPECT_EQ("0x80004003 (\"E_POINTER\")", Field(events[0], "HRESULT"));
  EXPECT_EQ("Unexpected failure while drawing", Field(events[0], "Message"));
}

// The return type, argument list, trailing const, template bindings and lambda suffix go; class
// and named namespace stay, while the anonymous one is dropped. For "virtual long int
// CFilter::Run(long long int) const" the result is "CFilter::Run". Text without parentheses comes
// back whole, and a null pointer gives an empty string.
TEST(LogFunctionName, FromCompilerSignatures) {
  struct Case {
    const char* signature;
    const char* name;
  } cases[] = {
      {"HRESULT CRendering::Start(int)", "CRendering::Start"},
      {"void Free()", "Free"},
      {"CStream::CStream(IStream*)", "CStream::CStream"},
      {"virtual long int CFilter::Run(long long int) const", "CFilter::Run"},
      {"static void ns::CQueue::Put(std::map<int, int>&)", "ns::CQueue::Put"},
      {"std::vector<int> CList<T>::Items() [with T = char]", "CList<T>::Items"},
      {"const char* CText::Get()", "CText::Get"},
      {"CFoo::Bar()::<lambda()>", "CFoo::Bar"},
      {"int {anonymous}::Widget::Draw()", "Widget::Draw"},
      {"no parentheses", "no parentheses"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.name, LogFunctionName(c.signature)) << c.signature;
  EXPECT_EQ("", LogFunctionName(nullptr));
}

TEST(TraceFormat, FormatsToTheDebuggerOutput) {
  logtest::TraceCapture capture;
  const int count = TraceFormat("Enter Function: %s line: %d target: %s\n", "CGraph::Run", 12, "Graph\\Graph.cpp");
  const std::string expected = "Enter Function: CGraph::Run line: 12 target: Graph\\Graph.cpp\n";
  // The return value counts the characters written, without a terminating null.
  EXPECT_EQ(static_cast<int>(expected.size()), count);
  EXPECT_EQ(expected, capture.Text());
}

TEST_F(GlobalLogTest, ConcurrentCallersLoseNoMessage) {
  CGlobalLog::SetLogFile(dir.WideFile("threads.log").c_str());
  const int kThreads = 6;
  const int kEach = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied into each thread because the loop changes it while the threads run.
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string text = std::to_string(t) + ":" + std::to_string(i);
        ILogMessage* message = CreateLogMessage(LOGTYPE_INFORMATION, "T::Run", i + 1, "t.cpp", text.c_str(), S_OK);
        WriteLogMessage(message);
        message->Release();
        // Thread 0 reselects the logger once, after its message 50. Were a new logger made here,
        // the path and the events so far would go with the old one and fewer than 600 would be
        // read back.
        if (t == 0 && i == kEach / 2) CGlobalLog::SelectXmlLogger();  // a no-op that must not disturb
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<XmlEvent> events;
  ASSERT_TRUE(logtest::ReadXmlLog(dir.File("threads.log"), &events));
  EXPECT_EQ(static_cast<size_t>(kThreads * kEach), events.size());
}

}  // namespace
