// The trace, text-file and XML loggers: fields by mask, filters, forwarding and custom messages.
#include <Log/FileLog.h>
#include <Log/GlobalLog.h>
#include <Log/LogMessage.h>
#include <Log/TraceLog.h>
#include <Log/XmlLog.h>
#include <Win32/TimeApi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "LogTestSupport.h"

namespace {

using logtest::XmlEvent;

// A message with every field set and one datum.
ILogMessage* FullMessage(LONG type, HRESULT hr, LPCWSTR text = L"Texture lost") {
  // Every text field gets a value, so what a logger leaves out is down to its mask, the type and
  // the HRESULT.
  ILogMessage* message =
      logtest::MakeMessage(type, text, hr, L"CStream::Open", 42, L"Streams\\Stream.cpp", L"disk");
  IOptions* options = nullptr;
  message->QueryInterface(__uuidof(IOptions), reinterpret_cast<void**>(&options));
  LONG count = 0;
  options->Add(L"Camera", L"front", &count);
  options->Add(L"Empty", L"", &count);  // an empty datum is never written
  options->Release();
  return message;
}

ILogMessage* CustomMessage(bool withData) {
  CComObject<CLogMessage>* object = nullptr;
  // CreateInstance returns the object with a reference count of zero. The QueryInterface below
  // takes the first reference, so the returned message carries exactly one, which the caller
  // releases.
  CComObject<CLogMessage>::CreateInstance(&object);
  ILogMessage* message = nullptr;
  object->QueryInterface(__uuidof(ILogMessage), reinterpret_cast<void**>(&message));
  ILogCustomMessage* custom = nullptr;
  message->QueryInterface(__uuidof(ILogCustomMessage), reinterpret_cast<void**>(&custom));
  // The flag makes the loggers write nothing but the data. The message gets no text, type or
  // HRESULT here, and without withData it has nothing to write at all.
  custom->SetCustom(VARIANT_TRUE);
  custom->Release();
  if (withData) {
    IOptions* options = nullptr;
    message->QueryInterface(__uuidof(IOptions), reinterpret_cast<void**>(&options));
    LONG count = 0;
    options->Add(L"Camera", L"front", &count);
    options->Release();
  }
  return message;
}

struct FieldCase {
  const char* name;
  LONG mask;
  LONG type;
  HRESULT hr;
  const char* trace;
  const char* file;
  XmlEvent xml;  // empty: no Event
};

// The masks are sums of bits. The cases show 1 for the message text, 2 for the time, 4 for the
// type word, 64 for the HRESULT and 128 for the data, while 256 hides the word of an information
// message and 512 hides a zero HRESULT. So 645 = 512 + 128 + 4 + 1 gives type, text and data; 1021
// is 1023 without 2, 765 also lacks 256, and 509 lacks 2 and 512.
const FieldCase kCases[] = {
    {"trace default mask", 645, 2, E_FAIL, "Error\tTexture lost\tdisk\n\tCamera\tfront\n",
     "Error\tMessage: \"Texture lost\"\tData: \"disk\"\tCamera=front\r\n",
     {{"Type", "Error"}, {"Message", "Texture lost"}, {"Data", "disk"}, {"Camera", "front"}}},
    {"all but time, information hidden, zero HRESULT hidden", 1021, 8, S_OK,
     "Texture lost\tdisk\tStreams\\Stream.cpp\tCStream::Open\t42\n\tCamera\tfront\n",
     "\tMessage: \"Texture lost\"\tData: \"disk\"\tSource: \"Streams\\Stream.cpp\"\tTarget: \"CStream::Open\"\t"
     "Line: \"42\"\tCamera=front\r\n",
     {{"Message", "Texture lost"},
      {"Data", "disk"},
      {"Source", "Streams\\Stream.cpp"},
      {"Target", "CStream::Open"},
      {"Line", "42"},
      {"Camera", "front"}}},
    {"all but time and 512: zero HRESULT shown", 509, 8, S_OK,
     "Texture lost\t0x00000000\t\"S_OK\"\tdisk\tStreams\\Stream.cpp\tCStream::Open\t42\n\tCamera\tfront\n",
     "\tMessage: \"Texture lost\"\tHRESULT: 0x00000000\t\"S_OK\"\tData: \"disk\"\t"
     "Source: \"Streams\\Stream.cpp\"\tTarget: \"CStream::Open\"\tLine: \"42\"\tCamera=front\r\n",
     {{"Message", "Texture lost"},
      {"HRESULT", "0x00000000 (\"S_OK\")"},
      {"Data", "disk"},
      {"Source", "Streams\\Stream.cpp"},
      {"Target", "CStream::Open"},
      {"Line", "42"},
      {"Camera", "front"}}},
    {"information word shown under 767", 765, 8, S_OK,
     "Information\tTexture lost\tdisk\tStreams\\Stream.cpp\tCStream::Open\t42\n\tCamera\tfront\n",
     "Information\tMessage: \"Texture lost\"\tData: \"disk\"\tSource: \"Streams\\Stream.cpp\"\t"
     "Target: \"CStream::Open\"\tLine: \"42\"\tCamera=front\r\n",
     {{"Type", "Information"},
      {"Message", "Texture lost"},
      {"Data", "disk"},
      {"Source", "Streams\\Stream.cpp"},
      {"Target", "CStream::Open"},
      {"Line", "42"},
      {"Camera", "front"}}},
    {"warning with text", 5, 4, MC_HR(0x80040209L), "Warning\tTexture lost\n",
     "Warning\tMessage: \"Texture lost\"\r\n", {{"Type", "Warning"}, {"Message", "Texture lost"}}},
    {"HRESULT alone", 64, 2, MC_HR(0x80040209L), "0x80040209\t\"VFW_E_NOT_CONNECTED\"\n",
     "HRESULT: 0x80040209\t\"VFW_E_NOT_CONNECTED\"\r\n", {{"HRESULT", "0x80040209 (\"VFW_E_NOT_CONNECTED\")"}}},
    {"unknown HRESULT", 64, 2, MC_HR(0x80041234L), "0x80041234\t\"Unknown\"\n",
     "HRESULT: 0x80041234\t\"Unknown\"\r\n", {{"HRESULT", "0x80041234 (\"Unknown\")"}}},
    {"message alone starts with a TAB in the file", 1, 8, S_OK, "Texture lost\n", "\tMessage: \"Texture lost\"\r\n",
     {{"Message", "Texture lost"}}},
    {"type word of an unknown type", 4, 16, S_OK, "", "", {}},
    {"nothing selected", 0, 2, E_FAIL, "", "", {}},
};

class LoggersTest : public ::testing::Test {
 protected:
  logtest::TempDir dir;
};

// Runs each case through a trace, a text-file and an XML logger made just for it, so that no
// output or XML event carries over from the case before.
TEST_F(LoggersTest, FieldsByMaskTypeAndHResult) {
  for (const FieldCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ILogger* trace = logtest::MakeLogger<CTraceLog, ILogger>();
    IFileLog* file = logtest::MakeLogger<CFileLog, IFileLog>();
    IFileLog* xml = logtest::MakeLogger<CXmlLog, IFileLog>();
    ASSERT_TRUE(trace && file && xml);
    const std::string textPath = dir.File(std::string(c.name) + ".txt");
    const std::string xmlPath = dir.File(std::string(c.name) + ".xml");
    file->SetFile(logtest::Widen(textPath).c_str());
    xml->SetFile(logtest::Widen(xmlPath).c_str());
    for (ILogger* logger : {trace, static_cast<ILogger*>(file), static_cast<ILogger*>(xml)}) logger->SetMask(c.mask);

    ILogMessage* message = FullMessage(c.type, c.hr);
    {
      logtest::TraceCapture capture;
      EXPECT_EQ(S_OK, trace->Log(message));
      EXPECT_EQ(c.trace, capture.Text());
    }
    EXPECT_EQ(S_OK, file->Log(message));
    EXPECT_EQ(c.file, logtest::ReadFile(textPath));
    EXPECT_EQ(S_OK, xml->Log(message));
    std::vector<XmlEvent> events;
    ASSERT_TRUE(logtest::ReadXmlLog(xmlPath, &events));
    // A message with no selected field leaves a saved log with a Log root and no Event, as
    // ReadXmlLog has already succeeded. Otherwise names, texts and order all have to match.
    if (c.xml.empty()) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(1u, events.size());
      EXPECT_EQ(c.xml, events[0]);
    }
    message->Release();
    trace->Release();
    file->Release();
    xml->Release();
  }
}

TEST_F(LoggersTest, TimeFieldIsTheMessageCreationTimeInUtc) {
  ILogMessage* message = FullMessage(2, E_FAIL);
  // The expected text comes from the message's own stamp, not from the clock at logging time, so
  // the test cannot fail when a second passes in between. Day comes before month.
  FILETIME stamp;
  message->GetDateTime(&stamp);
  SYSTEMTIME t;
  ASSERT_TRUE(FileTimeToSystemTime(&stamp, &t));
  char when[64];
  std::snprintf(when, sizeof(when), "%02d/%02d/%04d %02d:%02d:%02d", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute,
                t.wSecond);
  char clock[16];
  std::snprintf(clock, sizeof(clock), "%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
  char day[16];
  std::snprintf(day, sizeof(day), "%02d/%02d/%04d", t.wDay, t.wMonth, t.wYear);

  ILogger* trace = logtest::MakeLogger<CTraceLog, ILogger>();
  IFileLog* file = logtest::MakeLogger<CFileLog, IFileLog>();
  IFileLog* xml = logtest::MakeLogger<CXmlLog, IFileLog>();
  file->SetFile(dir.WideFile("time.txt").c_str());
  xml->SetFile(dir.WideFile("time.xml").c_str());
  // Bit 2 selects the time alone. The trace line has no UTC mark, the text file splits date and
  // time into two labelled parts, and the XML event keeps them together.
  trace->SetMask(2);
  file->SetMask(2);
  xml->SetMask(2);
  logtest::TraceCapture capture;
  trace->Log(message);
  file->Log(message);
  xml->Log(message);
  EXPECT_EQ(std::string(when) + "\n", capture.Text());
  EXPECT_EQ(std::string("Date: ") + day + " Time: " + clock + " UTC\r\n", logtest::ReadFile(dir.File("time.txt")));
  std::vector<XmlEvent> events;
  ASSERT_TRUE(logtest::ReadXmlLog(dir.File("time.xml"), &events));
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ((XmlEvent{{"DateTime", std::string(when) + " UTC"}}), events[0]);
  message->Release();
  trace->Release();
  file->Release();
  xml->Release();
}

TEST_F(LoggersTest, TypeFilterStillForwards) {
  ILogger* trace = logtest::MakeLogger<CTraceLog, ILogger>();
  IFileLog* file = logtest::MakeLogger<CFileLog, IFileLog>();
  ILogCallback* next = nullptr;
  file->QueryInterface(__uuidof(ILogCallback), reinterpret_cast<void**>(&next));
  file->SetFile(dir.WideFile("next.txt").c_str());
  file->SetMask(1);
  trace->SetMask(1);
  // The filter is a bit mask over the message types: 2 & 4 is 0 and holds the error back, while 4
  // & 4 and 6 & 4 are both 4 and let the other two through.
  EXPECT_EQ(S_OK, trace->SetTypeFilter(4));
  EXPECT_EQ(S_OK, trace->SetNextLog(next));
  // Setting the same successor twice must succeed and must not double the forwarding, as each line
  // appears once below.
  EXPECT_EQ(S_OK, trace->SetNextLog(next));  // the same one again

  logtest::TraceCapture capture;
  ILogMessage* error = logtest::MakeMessage(2, L"error", E_FAIL);
  ILogMessage* warning = logtest::MakeMessage(4, L"warning", S_OK);
  ILogMessage* both = logtest::MakeMessage(6, L"both", S_OK);
  trace->Log(error);
  trace->Log(warning);
  trace->Log(both);
  EXPECT_EQ("warning\nboth\n", capture.Text());
  // All three arrive here, since the filter decides only what the trace logger itself writes.
  EXPECT_EQ("\tMessage: \"error\"\r\n\tMessage: \"warning\"\r\n\tMessage: \"both\"\r\n",
            logtest::ReadFile(dir.File("next.txt")));

  // A face of the logger itself is refused; null clears.
  ILogCallback* self = nullptr;
  trace->QueryInterface(__uuidof(ILogCallback), reinterpret_cast<void**>(&self));
  // Accepting itself as successor would have the logger forward each message back to itself.
  EXPECT_EQ(E_INVALIDARG, trace->SetNextLog(self));
  EXPECT_EQ(S_OK, trace->SetNextLog(nullptr));
  trace->Log(error);
  const std::string after = logtest::ReadFile(dir.File("next.txt"));
  EXPECT_EQ(3, std::count(after.begin(), after.end(), '\n'));
  EXPECT_EQ(E_POINTER, trace->Log(nullptr));
  self->Release();
  error->Release();
  warning->Release();
  both->Release();
  next->Release();
  file->Release();
  trace->Release();
}

TEST_F(LoggersTest, DisabledLoggerNeitherWritesNorForwards) {
  ILogger* trace = logtest::MakeLogger<CTraceLog, ILogger>();
  IFileLog* file = logtest::MakeLogger<CFileLog, IFileLog>();
  ILogCallback* next = nullptr;
  file->QueryInterface(__uuidof(ILogCallback), reinterpret_cast<void**>(&next));
  file->SetFile(dir.WideFile("disabled.txt").c_str());
  trace->SetNextLog(next);
  // VARIANT_TRUE is -1, so a plain 1 counts as off and GetEnabled reports VARIANT_FALSE. The
  // variable enabled starts out true so that the getter has to write it.
  EXPECT_EQ(S_OK, trace->SetEnabled(1));  // only exactly -1 enables
  VARIANT_BOOL enabled = VARIANT_TRUE;
  trace->GetEnabled(&enabled);
  EXPECT_EQ(VARIANT_FALSE, enabled);
  logtest::TraceCapture capture;
  ILogMessage* message = logtest::MakeMessage(2, L"lost", E_FAIL);
  // Being disabled is not an error for the caller: Log still returns S_OK, but the successor gets
  // nothing either. That differs from the type filter, which goes on forwarding.
  EXPECT_EQ(S_OK, trace->Log(message));
  EXPECT_EQ("", capture.Text());
  EXPECT_EQ("", logtest::ReadFile(dir.File("disabled.txt")));
  trace->SetEnabled(VARIANT_TRUE);
  trace->Log(message);
  EXPECT_NE("", capture.Text());
  EXPECT_NE("", logtest::ReadFile(dir.File("disabled.txt")));
  message->Release();
  next->Release();
  file->Release();
  trace->Release();
}

TEST_F(LoggersTest, LoopOfLoggersWritesEachOnce) {
  IFileLog* first = logtest::MakeLogger<CFileLog, IFileLog>();
  IFileLog* second = logtest::MakeLogger<CFileLog, IFileLog>();
  ILogCallback* firstFace = nullptr;
  ILogCallback* secondFace = nullptr;
  first->QueryInterface(__uuidof(ILogCallback), reinterpret_cast<void**>(&firstFace));
  second->QueryInterface(__uuidof(ILogCallback), reinterpret_cast<void**>(&secondFace));
  first->SetFile(dir.WideFile("first.txt").c_str());
  second->SetFile(dir.WideFile("second.txt").c_str());
  first->SetMask(1);
  second->SetMask(1);
  first->SetNextLog(secondFace);
  // Now first forwards to second and second back to first. Neither is its own successor, which is
  // the case SetNextLog refuses, so Log has to stop by itself when the message comes round again.
  second->SetNextLog(firstFace);
  ILogMessage* message = logtest::MakeMessage(8, L"once", S_OK);
  EXPECT_EQ(S_OK, first->Log(message));
  EXPECT_EQ("\tMessage: \"once\"\r\n", logtest::ReadFile(dir.File("first.txt")));
  EXPECT_EQ("\tMessage: \"once\"\r\n", logtest::ReadFile(dir.File("second.txt")));
  // Break the loop so that both can go.
  first->SetNextLog(nullptr);
  second->SetNextLog(nullptr);
  message->Release();
  firstFace->Release();
  secondFace->Release();
  first->Release();
  second->Release();
}

TEST_F(LoggersTest, CustomMessagesWriteOnlyTheirData) {
  ILogger* trace = logtest::MakeLogger<CTraceLog, ILogger>();
  IFileLog* file = logtest::MakeLogger<CFileLog, IFileLog>();
  IFileLog* xml = logtest::MakeLogger<CXmlLog, IFileLog>();
  file->SetFile(dir.WideFile("custom.txt").c_str());
  xml->SetFile(dir.WideFile("custom.xml").c_str());
  // Only the trace logger is given 1023, as its default is narrower; the other two report 1023
  // below without being set. With the time, type and other bits on, anything but the data in the
  // output would show that the custom flag was ignored.
  trace->SetMask(1023);
  ILogMessage* empty = CustomMessage(false);
  ILogMessage* data = CustomMessage(true);
  logtest::TraceCapture capture;
  for (ILogger* logger : {trace, static_cast<ILogger*>(file), static_cast<ILogger*>(xml)}) {
    EXPECT_EQ(S_OK, logger->Log(empty));
  }
  EXPECT_EQ("", capture.Text());
  EXPECT_EQ("", logtest::ReadFile(dir.File("custom.txt")));
  // For a custom message without data the XML logger does not save at all. An ordinary message
  // with no selected field differs: it still causes a save.
  EXPECT_FALSE(logtest::FileExists(dir.File("custom.xml")));

  for (ILogger* logger : {trace, static_cast<ILogger*>(file), static_cast<ILogger*>(xml)}) {
    EXPECT_EQ(S_OK, logger->Log(data));
    LONG mask = 0;
    logger->GetMask(&mask);
    EXPECT_EQ(1023, mask);
  }
  EXPECT_EQ("\tCamera\tfront\n", capture.Text());
  EXPECT_EQ("\tCamera=front\r\n", logtest::ReadFile(dir.File("custom.txt")));
  std::vector<XmlEvent> events;
  ASSERT_TRUE(logtest::ReadXmlLog(dir.File("custom.xml"), &events));
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ((XmlEvent{{"Camera", "front"}}), events[0]);
  empty->Release();
  data->Release();
  trace->Release();
  file->Release();
  xml->Release();
}

TEST_F(LoggersTest, TextFileKeepsTextAsItIsAndCutsLongFields) {
  IFileLog* file = logtest::MakeLogger<CFileLog, IFileLog>();
  file->SetFile(dir.WideFile("text.txt").c_str());
  file->SetMask(1);
  // The text must not be taken as a printf format: % signs pass through unchanged. The lone line
  // feed becomes \r\n in the text file.
  ILogMessage* percent = logtest::MakeMessage(8, L"100% done %s %d\nnext", S_OK);
  file->Log(percent);
  EXPECT_EQ("\tMessage: \"100% done %s %d\r\nnext\"\r\n", logtest::ReadFile(dir.File("text.txt")));
  percent->Release();

  // A field longer than its buffer is cut between characters, never overflowing.
  std::wstring longText(20000, L'\u00E9');
  // U+00E9 takes two bytes in UTF-8, so 20000 of them make 40000 bytes, far more than either
  // logger writes for one field.
  ILogMessage* big = logtest::MakeMessage(8, longText.c_str(), S_OK);
  logtest::TraceCapture capture;
  ILogger* trace = logtest::MakeLogger<CTraceLog, ILogger>();
  trace->SetMask(1);
  trace->Log(big);
  EXPECT_EQ(4094u + 1u, capture.Text().size());  // 2047 two-byte characters and a line feed
  file->SetFile(dir.WideFile("big.txt").c_str());
  file->Log(big);
  const std::string written = logtest::ReadFile(dir.File("big.txt"));
  // 10238 bytes are 5119 whole characters. The label in front is 11 bytes and the closing quote
  // with \r\n is 3, so the file has 10252 bytes.
  EXPECT_EQ(std::string("\tMessage: \"").size() + 10238u + std::string("\"\r\n").size(), written.size());
  big->Release();
  trace->Release();
  file->Release();
}

TEST_F(LoggersTest, FileNameChanges) {
  IFileLog* file = logtest::MakeLogger<CFileLog, IFileLog>();
  EXPECT_EQ(nullptr, file->GetFile());
  const std::wstring path = dir.WideFile("case.txt");
  file->SetFile(path.c_str());
  LPCWSTR held = file->GetFile();
  ASSERT_NE(nullptr, held);
  // This compares the characters, since path is a std::wstring. The later check of held against
  // GetFile compares the pointers, so the logger must keep the very same string.
  EXPECT_EQ(path, held);
  file->SetMask(1);
  ILogMessage* message = logtest::MakeMessage(8, L"kept", S_OK);
  file->Log(message);

  // The same path in other letters keeps the current file and does not empty it.
  std::wstring upper = dir.WideFile("CASE.TXT");
  // The path comparison ignores case even though the file system may not, so no second file
  // CASE.TXT may appear.
  EXPECT_EQ(S_OK, file->SetFile(upper.c_str()));
  EXPECT_EQ(held, file->GetFile());
  EXPECT_EQ("\tMessage: \"kept\"\r\n", logtest::ReadFile(dir.File("case.txt")));
  EXPECT_FALSE(logtest::FileExists(dir.File("CASE.TXT")));

  // A new path empties the new file.
  std::ofstream(dir.File("other.txt")) << "old content";
  file->SetFile(dir.WideFile("other.txt").c_str());
  EXPECT_EQ("", logtest::ReadFile(dir.File("other.txt")));
  file->SetFile(nullptr);
  EXPECT_EQ(nullptr, file->GetFile());
  EXPECT_EQ(S_OK, file->Log(message));
  message->Release();
  file->Release();
}

TEST_F(LoggersTest, TextFileThatCannotBeOpenedLosesOnlyThatMessage) {
  IFileLog* file = logtest::MakeLogger<CFileLog, IFileLog>();
  const std::string folder = dir.File("missing");
  file->SetFile(logtest::Widen(folder + "/log.txt").c_str());
  file->SetMask(1);
  ILogMessage* lost = logtest::MakeMessage(8, L"lost", S_OK);
  ILogMessage* kept = logtest::MakeMessage(8, L"kept", S_OK);
  // The open fails because the folder is missing, yet the caller gets S_OK. The text logger keeps
  // no backlog, so this message is gone, and the next one tries the open again.
  EXPECT_EQ(S_OK, file->Log(lost));
  std::filesystem::create_directory(folder);
  EXPECT_EQ(S_OK, file->Log(kept));
  EXPECT_EQ("\tMessage: \"kept\"\r\n", logtest::ReadFile(folder + "/log.txt"));
  lost->Release();
  kept->Release();
  file->Release();
}

TEST_F(LoggersTest, XmlLogKeepsEarlierEventsAndDropsEmptyOnes) {
  IXmlLog* xml = logtest::MakeLogger<CXmlLog, IXmlLog>();
  VARIANT_BOOL flag = VARIANT_FALSE;
  xml->GetEnabled(&flag);
  EXPECT_EQ(VARIANT_TRUE, flag);
  xml->GetIndent(&flag);
  EXPECT_EQ(VARIANT_TRUE, flag);
  // Gathered in memory until a file is set; the first save after it writes them all.
  ILogMessage* message = FullMessage(2, E_FAIL);
  // With no path yet, this event waits in memory; the two logged after SetFile bring the file to
  // 3.
  xml->Log(message);
  xml->SetFile(dir.WideFile("events.xml").c_str());
  EXPECT_FALSE(logtest::FileExists(dir.File("events.xml")));
  xml->Log(message);
  xml->Log(message);
  std::vector<XmlEvent> events;
  ASSERT_TRUE(logtest::ReadXmlLog(dir.File("events.xml"), &events));
  EXPECT_EQ(3u, events.size());
  const std::string text = logtest::ReadFile(dir.File("events.xml"));
  EXPECT_EQ(0u, text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

  // Mask 0 selects no field, so the event would be empty and is left out: the count stays at 3.
  xml->SetMask(0);
  xml->Log(message);
  ASSERT_TRUE(logtest::ReadXmlLog(dir.File("events.xml"), &events));
  EXPECT_EQ(3u, events.size());
  message->Release();
  xml->Release();
}

TEST_F(LoggersTest, XmlLogStaysWellFormedAndMatchesAWholeSave) {
  // Each run grows one log message by message, once indented and once plain. The count after each
  // message proves the file is a well-formed document at that point, because CountXmlEvents gives
  // -1 for a broken one.
  struct Run {
    VARIANT_BOOL indent;
    const char* name;
    int messages;
  } runs[] = {{VARIANT_TRUE, "grow-indented", 1000}, {VARIANT_FALSE, "grow-plain", 200}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    IXmlLog* xml = logtest::MakeLogger<CXmlLog, IXmlLog>();
    xml->SetIndent(run.indent);
    const std::string path = dir.File(std::string(run.name) + ".xml");
    xml->SetFile(logtest::Widen(path).c_str());
    for (int i = 0; i < run.messages; ++i) {
      std::wstring text = L"message " + std::to_wstring(i) + L" <&> \u00E9";
      // Type and HRESULT alternate with different periods, so that events with different sets of
      // fields follow each other: message 0 is an error with S_OK, 1 information with E_FAIL, 2
      // information with S_OK, 3 an error with E_FAIL.
      ILogMessage* message = FullMessage(i % 3 == 0 ? 2 : 8, i % 2 ? E_FAIL : S_OK, text.c_str());
      xml->Log(message);
      message->Release();
      ASSERT_EQ(i + 1, logtest::CountXmlEvents(path)) << "after message " << i;
    }
    std::vector<XmlEvent> events;
    ASSERT_TRUE(logtest::ReadXmlLog(path, &events));
    const XmlEvent& last = events.back();
    auto text = std::find_if(last.begin(), last.end(), [](const auto& field) { return field.first == "Message"; });
    ASSERT_NE(last.end(), text);
    EXPECT_EQ("message " + std::to_string(run.messages - 1) + " <&> \xC3\xA9", text->second);
    // A message with no selected field makes the logger save the same document whole to a new file.
    const std::string whole = dir.File(std::string(run.name) + "-whole.xml");
    xml->SetFile(logtest::Widen(whole).c_str());
    xml->SetMask(0);
    ILogMessage* message = FullMessage(2, E_FAIL);
    xml->Log(message);
    message->Release();
    EXPECT_EQ(logtest::ReadFile(whole), logtest::ReadFile(path));
    xml->Release();
  }
}

TEST_F(LoggersTest, XmlLogFileEqualsThePersistedObjectSave) {
  for (VARIANT_BOOL indent : {VARIANT_TRUE, VARIANT_FALSE}) {
    SCOPED_TRACE(indent ? "indented" : "plain");
    CComObject<CXmlLog>* object = nullptr;
    ASSERT_EQ(S_OK, CComObject<CXmlLog>::CreateInstance(&object));
    // A new object has no references yet, so one is taken before use. The pointer xml is a plain
    // cast that shares it, and the single Release at the end frees the object.
    object->AddRef();
    IXmlLog* xml = static_cast<IXmlLog*>(object);
    const std::string name = indent ? "indented" : "plain";
    xml->SetFile(logtest::Widen(dir.File(name + ".log")).c_str());
    ILogMessage* first = FullMessage(2, E_FAIL, L"first");
    xml->Log(first);
    first->Release();
    xml->SetIndent(indent);  // a change of layout makes the next save a whole one
    // Texts that are easy to get wrong in XML: a line break, outer spaces, markup and text that
    // already looks escaped, characters beyond ASCII, an empty string and control characters.
    const wchar_t* texts[] = {L"two\nlines", L"  spaced  ", L"<b>&amp;</b> \u00E9\u4E2D", L"", L"bell\x07 esc\x1B"};
    for (const wchar_t* text : texts) {
      ILogMessage* message = FullMessage(8, S_OK, text);
      xml->Log(message);
      message->Release();
    }
    ILogMessage* custom = CustomMessage(true);
    xml->Log(custom);
    custom->Release();
    ASSERT_EQ(S_OK, static_cast<CSeriallizeBase*>(object)->Save(logtest::Widen(dir.File(name + ".xml")).c_str()));
    const std::string logged = logtest::ReadFile(dir.File(name + ".log"));
    EXPECT_EQ(logtest::ReadFile(dir.File(name + ".xml")), logged);
    // In the plain layout the Event tag follows the Log tag without white space, right after the
    // declaration line, hence position 0. Indentation separates the two tags, so the string is not
    // found.
    EXPECT_EQ(indent ? std::string::npos : 0u, logged.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Log><Event>"));
    std::vector<XmlEvent> events;
    ASSERT_TRUE(logtest::ReadXmlLog(dir.File(name + ".log"), &events));
    // Index 0 is the first message, 1 to 5 are the texts and 6 is the custom one, 7 in all. So
    // events[5] is the bell text, and its field 1 is the message, behind the time; the type word
    // of an information message is hidden.
    ASSERT_EQ(7u, events.size());
    // Characters that XML cannot carry are replaced, so that the file stays readable.
    EXPECT_EQ("bell\xEF\xBF\xBD esc\xEF\xBF\xBD", events[5][1].second);
    object->Release();
  }
}

TEST_F(LoggersTest, XmlLogRetriesAWholeSaveAfterAFailure) {
  IFileLog* xml = logtest::MakeLogger<CXmlLog, IFileLog>();
  const std::string folder = dir.File("later");
  xml->SetFile(logtest::Widen(folder + "/log.xml").c_str());
  ILogMessage* message = FullMessage(2, E_FAIL);
  EXPECT_EQ(S_OK, xml->Log(message));  // the folder does not exist yet: the save fails quietly
  EXPECT_FALSE(logtest::FileExists(folder + "/log.xml"));
  std::filesystem::create_directory(folder);
  xml->Log(message);
  std::vector<XmlEvent> events;
  ASSERT_TRUE(logtest::ReadXmlLog(folder + "/log.xml", &events));
  // Both events are there: the one from the failed save stayed in the logger's memory and went out
  // with the next.
  EXPECT_EQ(2u, events.size());
  message->Release();
  xml->Release();
}

TEST_F(LoggersTest, XmlLogWritesWholeAgainAfterOutsideChanges) {
  IFileLog* xml = logtest::MakeLogger<CXmlLog, IFileLog>();
  const std::string path = dir.File("outside.xml");
  xml->SetFile(logtest::Widen(path).c_str());
  ILogMessage* message = FullMessage(2, E_FAIL);
  xml->Log(message);
  xml->Log(message);
  // Three kinds of outside change follow: the file is deleted, extended, and replaced by another
  // under the same name. After each, the count goes up by one from the full history, so the logger
  // must rebuild the file from memory instead of adding to what it finds.
  std::filesystem::remove(path);
  xml->Log(message);
  EXPECT_EQ(3, logtest::CountXmlEvents(path));
  std::ofstream(path, std::ios::app) << "<!-- appended by someone else -->";
  xml->Log(message);
  EXPECT_EQ(4, logtest::CountXmlEvents(path));
  EXPECT_EQ(std::string::npos, logtest::ReadFile(path).find("someone else"));
  std::filesystem::rename(path, path + ".moved");
  // The old file lives on under its new name. Appending there would leave the foreign document at
  // path, and CountXmlEvents would give -1 for its Other root.
  std::ofstream(path) << "<Other/>";
  xml->Log(message);
  EXPECT_EQ(5, logtest::CountXmlEvents(path));
  message->Release();
  xml->Release();
}

TEST_F(LoggersTest, ConcurrentLoggingLosesNothing) {
  IFileLog* xml = logtest::MakeLogger<CXmlLog, IFileLog>();
  IFileLog* file = logtest::MakeLogger<CFileLog, IFileLog>();
  ILogCallback* next = nullptr;
  file->QueryInterface(__uuidof(ILogCallback), reinterpret_cast<void**>(&next));
  xml->SetNextLog(next);
  xml->SetFile(dir.WideFile("threads.xml").c_str());
  file->SetFile(dir.WideFile("threads.txt").c_str());
  xml->SetMask(1);
  file->SetMask(1);
  const int kThreads = 6;
  const int kEach = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The logger is captured as a bare pointer; the reference held by the test lasts until after
    // the threads are joined.
    threads.emplace_back([xml, t] {
      for (int i = 0; i < kEach; ++i) {
        std::wstring text = std::to_wstring(t) + L":" + std::to_wstring(i);
        ILogMessage* message = logtest::MakeMessage(8, text.c_str(), S_OK);
        xml->Log(message);
        message->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<XmlEvent> events;
  ASSERT_TRUE(logtest::ReadXmlLog(dir.File("threads.xml"), &events));
  ASSERT_EQ(static_cast<size_t>(kThreads * kEach), events.size());
  // Holds the next number expected from each thread. Threads may interleave freely, but the
  // messages of one must stay in order: "3:17" requires nextOf[3] to be 17 and raises it to 18.
  std::vector<int> nextOf(kThreads, 0);
  for (const XmlEvent& event : events) {
    const std::string& text = event.at(0).second;
    const int t = std::stoi(text.substr(0, text.find(':')));
    EXPECT_EQ(nextOf[t]++, std::stoi(text.substr(text.find(':') + 1)));
  }
  const std::string lines = logtest::ReadFile(dir.File("threads.txt"));
  EXPECT_EQ(kThreads * kEach, std::count(lines.begin(), lines.end(), '\n'));
  xml->SetNextLog(nullptr);
  next->Release();
  file->Release();
  xml->Release();
}

TEST(LoggerObjects, HoldAModuleLockWhileTheyLive) {
  // The count is compared with its value at the start, because objects that outlive other tests
  // may hold locks as well.
  const LONG before = _pAtlModule->GetLockCount();
  ILogger* xml = logtest::MakeLogger<CXmlLog, ILogger>();
  ILogMessage* message = logtest::MakeMessage(8, L"x", S_OK);
  // One lock for the logger and one for the message; both must be given back when the last
  // reference goes.
  EXPECT_EQ(before + 2, _pAtlModule->GetLockCount());
  message->Release();
  xml->Release();
  EXPECT_EQ(before, _pAtlModule->GetLockCount());
}

}  // namespace
