// MCSamples as its clients use it: loaded by name, driven through its exports against a local web
// host, with callbacks delivered to the test thread's hidden windows.
#include <Com/Stream.h>
#include <Content/CZipFile.h>
#include <Content/ContentTypes.h>
#include <Content/NsisPlugin.h>
#include <User/WinUser.h>
#include <User/WinDialogs.h>
#include <Gdi/WinGdi.h>
#include <Win32/ModuleApi.h>
#include <Win32/WinError.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ContentFixtures.h"
#include "MessagePump.h"
#include "TestFolder.h"
#include "TestHttpServer.h"
#include "TestZipWriter.h"

namespace {

// GetProcAddress returns an untyped pointer, so these signatures have to match the exports
// exactly; a mismatch would still compile and go wrong at the call.
typedef HRESULT (*PFN_GetSamplesList)(SAMPLE_INFO*, int*, HANDLE);
typedef HRESULT (*PFN_CopySample)(const SAMPLE_INFO*, SAMPLE_INFO*);
typedef HRESULT (*PFN_FreeSample)(SAMPLE_INFO*);
typedef HRESULT (*PFN_FreeSamples)(SAMPLE_INFO*, int);
typedef HRESULT (*PFN_InstallSample)(SAMPLE_INFO*, const wchar_t*, HANDLE);
typedef HRESULT (*PFN_InstallAutoContent)(const wchar_t*, HANDLE);
typedef HRESULT (*PFN_CanInstallSample)(SAMPLE_INFO*);
typedef HRESULT (*PFN_GetSoftwareVersion)(wchar_t*, int*);
typedef HRESULT (*PFN_FindSample)(const wchar_t*, SAMPLE_INFO*);
typedef HRESULT (*PFN_CreateCallback)(HANDLE*, OperationCallback, void*, BOOL);
typedef HRESULT (*PFN_FreeCallback)(HANDLE*);
typedef HRESULT (*PFN_CancelCallback)(HANDLE);
typedef LONG (*PFN_Initialize)(LONG);
typedef HRESULT (*PFN_ZipExtract)(const wchar_t*, const wchar_t*, HANDLE);
typedef HRESULT (*PFN_SaveImageToFile)(SAMPLE_INFO*, const wchar_t*);
typedef HRESULT (*PFN_SaveImageToStream)(SAMPLE_INFO*, IStream*);

struct Library {
  HMODULE module = nullptr;
  template <class T>
  T Get(const char* name) {
    return reinterpret_cast<T>(GetProcAddress(module, name));
  }
};

// What a callback saw: code, value and the text at dispatch.
struct Event {
  LONG code;
  LONG_PTR value;
  std::wstring text;
};

// Gathers events in the order they are delivered. Its address goes to CreateCallback as user data,
// so a log has to outlive the handle made with it.
struct CallbackLog {
  std::vector<Event> events;
  // Code 1 means done and 3 cancelled. An error, code 2, does not count, so tests that expect a
  // failure wait with Has(2) instead.
  bool Ended() const {
    for (const Event& e : events)
      if (e.code == 1 || e.code == 3) return true;
    return false;
  }
  bool Has(LONG code) const {
    for (const Event& e : events)
      if (e.code == code) return true;
    return false;
  }
  // Neighbouring progress events, code 5, fold into one entry, so a test need not know how many
  // arrive; other repeats stay. The events 4, 4, 5, 5, 5, 1 give 4, 4, 5, 1.
  std::vector<LONG> Codes() const {
    std::vector<LONG> codes;
    for (const Event& e : events)
      if (codes.empty() || codes.back() != e.code || e.code != 5) codes.push_back(e.code);
    return codes;
  }
  // Progress values never fall and stay within 0..100.
  bool ProgressRises() const {
    // Starting from 0 also rejects a negative first value. Repeats pass, so 40, 40, 70 is accepted
    // and 70, 40 is not; a log without progress passes too.
    LONG_PTR last = 0;
    for (const Event& e : events) {
      if (e.code != 5) continue;
      if (e.value < last || e.value > 100) return false;
      last = e.value;
    }
    return true;
  }
};

// For codes 2 and 4 the value is a pointer to text. The text is copied during the call and the
// stored value set to 0, so no test can follow the pointer later.
LONG WINAPI Record(LONG code, LONG_PTR value, void* user) {
  auto log = static_cast<CallbackLog*>(user);
  std::wstring text;
  if (code == 2 || code == 4) text = reinterpret_cast<const wchar_t*>(value);
  log->events.push_back({code, code == 2 || code == 4 ? 0 : value, text});
  return 0;
}

// The same seed gives the same bytes on every run, so a test can compare a file with them. Random
// content also hardly compresses, which keeps an archive near its full size.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The tests share one library, one server and one content list, which SetUpTestSuite loads once.
// Records and handles belong to the single test, which has to give them back to the library.
class SamplesLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setlocale(LC_CTYPE, "C.UTF-8");
    s_folder = new TestFolder();
    const std::string root = s_folder->Path();
    for (const char* dir : {"/web", "/web/dl", "/web/dl/sets", "/web/dl/scenes", "/tmp", "/docs"})
      mkdir((root + dir).c_str(), 0700);
    // The temporary folder of the library: whatever it leaves there shows.
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    s_studioFiles = {{"Studio/studio.scene", "<?xml version=\"1.0\"?><Scene name=\"studio\"/>"},
                     {"Studio/media/floor.bin", RandomBytes(200000, 1)},
                     {"Studio/readme.txt", "Studio set"}};
    std::vector<TestZipEntry> studio;
    for (const auto& file : s_studioFiles) studio.push_back({file.first, file.second, true});
    studio.push_back({"Studio/empty/", "", false, true});
    WriteTestFile(root + "/web/dl/sets/studio.zip", MakeTestZip(studio));
    WriteTestFile(root + "/web/dl/sets/vanish.zip", MakeTestZip({{"vanish.txt", "v"}}));
    TestZipEntry crc{"Bad/file.bin", RandomBytes(5000, 2)};
    // The damaged entry follows a good one, so there may already be a file to clean up when the
    // checksum fails.
    crc.badCrc = true;
    WriteTestFile(root + "/web/dl/sets/badcrc.zip", MakeTestZip({{"Bad/ok.txt", "ok"}, crc}));
    WriteTestFile(root + "/web/dl/sets/slip.zip", MakeTestZip({{"Slip/ok.txt", "ok"}, {"../../escaped.txt", "x"}}));
    // 30 << 20 is 31457280 bytes, large enough for a cancel to arrive while the download is
    // running.
    WriteTestFile(root + "/web/dl/sets/big.zip", MakeTestZip({{"Big/big.bin", RandomBytes(30 << 20, 3), false}}));
    s_scene = "<?xml version=\"1.0\"?>\n<Scene name=\"news\"/>\n";
    WriteTestFile(root + "/web/dl/scenes/news.scene", s_scene);
    std::string image = "<image>" + Base64(MakeTestPng(16, 12)) + "</image>";
    // The name doubles as the id. Text in extra lands inside the opening tag, so it has to begin
    // with a space.
    auto set = [&](const std::string& name, const std::string& link, const std::string& extra) {
      return "<set name=\"" + name + "\" type=\"set\" id=\"" + name + "\"" + extra + "><description>" + name +
             "</description><link>" + link + "</link>" + image + "</set>\n";
    };
    // Seven records in a fixed order: Studio is index 0 and Big is index 6. News is written by
    // hand because it has another type and no image.
    WriteTestFile(root + "/web/dl/content.xml",
                  "<?xml version=\"1.0\"?>\n<content><software version=\"2.1.0.5\"/>\n" +
                      set("Studio", "sets/studio.zip", " included=\"true\"") +
                      "<set name=\"News\" type=\"scene\" id=\"n\"><description>d</description>"
                      "<link>scenes/news.scene</link></set>\n" +
                      set("Short", "/short/dl/sets/studio.zip", "") + set("Vanish", "sets/vanish.zip", "") +
                      set("BadCrc", "sets/badcrc.zip", "") + set("Slip", "sets/slip.zip", "") +
                      set("Big", "sets/big.zip", "") + "</content>\n");
    s_server = new TestHttpServer(root + "/web");
    setenv("MC_CONTENT_HOST", ("http://127.0.0.1:" + std::to_string(s_server->Port())).c_str(), 1);
    s_library.module = LoadLibraryW(L"MCSamples.dll");
    // Leaves the module null, which SetUp then turns into a failure of each test instead of a call
    // through a null pointer.
    if (s_library.module == nullptr) return;
    // The list loads on a worker; its messages reach this thread's window.
    auto create = s_library.Get<PFN_CreateCallback>("CreateCallback");
    auto list = s_library.Get<PFN_GetSamplesList>("GetSamplesList");
    HANDLE handle = nullptr;
    create(&handle, Record, &s_listLog, TRUE);
    int count = 0;
    // The call returns before the list is there, so the result is kept for the first test and the
    // handle is freed after the end message has come.
    s_listResult = list(nullptr, &count, handle);
    PumpMessagesUntil([] { return s_listLog.Ended(); });
    s_library.Get<PFN_FreeCallback>("FreeCallback")(&handle);
    // The archive was there while the list was loaded, so Vanish counts as installable; removing
    // it now makes the later download fail.
    unlink((root + "/web/dl/sets/vanish.zip").c_str());
  }
  static void TearDownTestSuite() {
    delete s_server;
    delete s_folder;
  }
  void SetUp() override { ASSERT_NE(s_library.module, nullptr); }

  // The record belongs to the caller, who frees it with FreeSample. A failed lookup is reported
  // without stopping the test.
  SAMPLE_INFO Find(const wchar_t* name) {
    SAMPLE_INFO record = {};
    EXPECT_EQ(s_library.Get<PFN_FindSample>("FindSampleByName")(name, &record), S_OK) << name;
    return record;
  }
  static std::string Path(const std::string& relative) { return s_folder->Path() + "/" + relative; }

  static TestFolder* s_folder;
  static TestHttpServer* s_server;
  static Library s_library;
  static CallbackLog s_listLog;
  static HRESULT s_listResult;
  static std::vector<std::pair<std::string, std::string>> s_studioFiles;
  static std::string s_scene;
};

TestFolder* SamplesLibraryTest::s_folder = nullptr;
TestHttpServer* SamplesLibraryTest::s_server = nullptr;
Library SamplesLibraryTest::s_library;
CallbackLog SamplesLibraryTest::s_listLog;
// Starts as a failure, so a list that was not requested cannot pass for a loaded one.
HRESULT SamplesLibraryTest::s_listResult = E_FAIL;
std::vector<std::pair<std::string, std::string>> SamplesLibraryTest::s_studioFiles;
std::string SamplesLibraryTest::s_scene;

TEST_F(SamplesLibraryTest, ListLoadsOnAWorkerWithProgress) {
  // The request itself reports that work has begun; the outcome is the value of the last event.
  EXPECT_EQ(s_listResult, OPERATION_PENDING);
  // Status "Initializing...", "Downloading content list...", progress, "Preparing content...", progress, done.
  EXPECT_EQ(s_listLog.Codes(), (std::vector<LONG>{4, 4, 5, 4, 5, 1}));
  EXPECT_TRUE(s_listLog.ProgressRises());
  EXPECT_EQ(s_listLog.events.back().value, S_OK);
  int count = 0;
  ASSERT_EQ(s_library.Get<PFN_GetSamplesList>("GetSamplesList")(nullptr, &count, nullptr), S_OK);
  EXPECT_EQ(count, 7);
  std::vector<SAMPLE_INFO> records(10);
  // Count goes in as the room in the array and comes back as the number filled in, here 10 and
  // then 7.
  count = 10;
  ASSERT_EQ(s_library.Get<PFN_GetSamplesList>("GetSamplesList")(records.data(), &count, nullptr), S_OK);
  EXPECT_EQ(count, 7);
  EXPECT_STREQ(records[0].szName, L"Studio");
  EXPECT_STREQ(records[6].szName, L"Big");
  EXPECT_EQ(s_library.Get<PFN_FreeSamples>("FreeSamples")(records.data(), count), S_OK);
}

TEST_F(SamplesLibraryTest, InstallsAZippedSetOnAWorker) {
  CallbackLog log;
  HANDLE handle = nullptr;
  ASSERT_EQ(s_library.Get<PFN_CreateCallback>("CreateCallback")(&handle, Record, &log, TRUE), S_OK);
  SAMPLE_INFO studio = Find(L"studio");
  // Of this path docs exists beforehand, so the installation has to create two more levels.
  std::string folder = Path("docs/Mattecraft/Virtual Sets");
  ASSERT_EQ(s_library.Get<PFN_InstallSample>("InstallSample")(&studio, Widen(folder).c_str(), handle),
            OPERATION_PENDING);
  ASSERT_TRUE(PumpMessagesUntil([&] { return log.Ended(); }));
  EXPECT_EQ(log.events.back().code, 1);
  EXPECT_EQ(log.events.back().value, S_OK);
  EXPECT_TRUE(log.ProgressRises());
  EXPECT_FALSE(log.Has(2));
  for (const auto& file : s_studioFiles) EXPECT_TRUE(ReadTestFile(folder + "/" + file.first) == file.second);
  EXPECT_EQ(s_folder->Contents("docs/Mattecraft/Virtual Sets"),
            (std::set<std::string>{"Studio/", "Studio/studio.scene", "Studio/media/", "Studio/media/floor.bin",
                                   "Studio/readme.txt", "Studio/empty/"}));
  // Again on the caller's thread, over the installed files.
  WriteTestFile(folder + "/Studio/readme.txt", "changed");
  // Without a handle the installation has finished when the call returns. The altered readme has
  // to be overwritten, not kept.
  EXPECT_EQ(s_library.Get<PFN_InstallSample>("InstallSample")(&studio, Widen(folder).c_str(), nullptr), S_OK);
  EXPECT_EQ(ReadTestFile(folder + "/Studio/readme.txt"), "Studio set");
  // A scene file that is no archive is copied under its link's name.
  SAMPLE_INFO news = Find(L"News");
  EXPECT_EQ(s_library.Get<PFN_InstallSample>("InstallSample")(&news, Widen(folder).c_str(), nullptr), S_OK);
  EXPECT_EQ(ReadTestFile(folder + "/news.scene"), s_scene);
  EXPECT_TRUE(s_folder->Contents("tmp").empty());
  s_library.Get<PFN_FreeSample>("FreeSample")(&studio);
  s_library.Get<PFN_FreeSample>("FreeSample")(&news);
  EXPECT_EQ(s_library.Get<PFN_FreeCallback>("FreeCallback")(&handle), S_OK);
  EXPECT_EQ(handle, nullptr);
}

// Short and Vanish fail in the download, BadCrc and Slip during unpacking. All four pass
// CanInstallSample beforehand, so the failure appears while installing.
TEST_F(SamplesLibraryTest, FailedInstallationsLeaveNothingBehind) {
  struct Case {
    const wchar_t* name;
    HRESULT result;
  } cases[] = {
      {L"Short", HRESULT_FROM_WIN32(12030)},
      {L"Vanish", static_cast<HRESULT>(0x800C0005L)},
      {L"BadCrc", ZIP_E_CRC},
      {L"Slip", ZIP_E_UNSAFE_NAME},
  };
  int n = 0;
  for (const Case& c : cases) {
    CallbackLog log;
    HANDLE handle = nullptr;
    // Not asynchronous: InstallSample works on this thread and returns the final result. The
    // messages are still queued, so the test has to pump before the log holds the error.
    ASSERT_EQ(s_library.Get<PFN_CreateCallback>("CreateCallback")(&handle, Record, &log, FALSE), S_OK);
    SAMPLE_INFO record = Find(c.name);
    EXPECT_EQ(s_library.Get<PFN_CanInstallSample>("CanInstallSample")(&record), S_OK) << c.name;
    // Each case gets its own parent, fail0 to fail3, so leftovers of one cannot hide in another.
    std::string folder = "fail" + std::to_string(n++);
    EXPECT_EQ(s_library.Get<PFN_InstallSample>("InstallSample")(&record, Widen(Path(folder + "/sets")).c_str(), handle),
              c.result)
        << c.name;
    ASSERT_TRUE(PumpMessagesUntil([&] { return log.Has(2); })) << c.name;
    EXPECT_FALSE(log.Has(1));
    for (const Event& e : log.events)
      if (e.code == 2) EXPECT_FALSE(e.text.empty());
    // The folder made for the installation is gone again (its parent was made on the way).
    EXPECT_TRUE(s_folder->Contents(folder).empty()) << c.name;
    EXPECT_TRUE(s_folder->Contents("tmp").empty()) << c.name;
    // From fail3/sets the entry ../../escaped.txt climbs two levels and would land here.
    EXPECT_EQ(access(Path("escaped.txt").c_str(), F_OK), -1);
    s_library.Get<PFN_FreeSample>("FreeSample")(&record);
    s_library.Get<PFN_FreeCallback>("FreeCallback")(&handle);
  }
}

TEST_F(SamplesLibraryTest, CancelDuringADownload) {
  CallbackLog log;
  HANDLE handle = nullptr;
  ASSERT_EQ(s_library.Get<PFN_CreateCallback>("CreateCallback")(&handle, Record, &log, TRUE), S_OK);
  // Nothing runs yet, so there is nothing to cancel and the answer is S_FALSE.
  EXPECT_EQ(s_library.Get<PFN_CancelCallback>("CancelCallback")(handle), S_FALSE);
  SAMPLE_INFO big = Find(L"Big");
  ASSERT_EQ(s_library.Get<PFN_InstallSample>("InstallSample")(&big, Widen(Path("big")).c_str(), handle),
            OPERATION_PENDING);
  // Waiting for progress makes sure the worker is busy; an earlier cancel could get the S_FALSE
  // seen above.
  ASSERT_TRUE(PumpMessagesUntil([&] { return log.Has(5); }));
  EXPECT_EQ(s_library.Get<PFN_CancelCallback>("CancelCallback")(handle), S_OK);
  ASSERT_TRUE(PumpMessagesUntil([&] { return log.Ended(); }));
  // A cancelled operation ends with code 3 and sends no code 1, and neither the target nor the
  // temporary folder keeps a partial file.
  EXPECT_EQ(log.events.back().code, 3);
  EXPECT_FALSE(log.Has(1));
  EXPECT_TRUE(s_folder->Contents("big").empty());
  EXPECT_TRUE(s_folder->Contents("tmp").empty());
  s_library.Get<PFN_FreeSample>("FreeSample")(&big);
  s_library.Get<PFN_FreeCallback>("FreeCallback")(&handle);
}

TEST_F(SamplesLibraryTest, RecordsAndHandlesOfOthersAreRefused) {
  auto freeSamples = s_library.Get<PFN_FreeSamples>("FreeSamples");
  auto canInstall = s_library.Get<PFN_CanInstallSample>("CanInstallSample");
  auto copy = s_library.Get<PFN_CopySample>("CopySample");
  auto freeSample = s_library.Get<PFN_FreeSample>("FreeSample");
  SAMPLE_INFO one = {};
  EXPECT_EQ(freeSamples(&one, 0), E_INVALIDARG);
  EXPECT_EQ(freeSamples(nullptr, 5), E_POINTER);
  SAMPLE_INFO studio = Find(L"Studio"), copied = {};
  ASSERT_EQ(copy(&studio, &copied), S_OK);
  EXPECT_EQ(canInstall(&copied), S_OK);
  // A forged private part with the right identity bytes is still not the library's.
  SAMPLE_PRIVATE_INFO forged = *studio.pPrivate;
  SAMPLE_INFO fake = studio;
  fake.pPrivate = &forged;
  EXPECT_EQ(canInstall(&fake), E_INVALIDARG);
  EXPECT_EQ(copy(&fake, &one), E_INVALIDARG);
  freeSample(&copied);
  EXPECT_EQ(canInstall(&copied), E_INVALIDARG);
  EXPECT_EQ(copy(&studio, nullptr), E_POINTER);
  freeSample(&studio);
  freeSample(&studio);

  HANDLE bogus = &forged;
  EXPECT_EQ(s_library.Get<PFN_CancelCallback>("CancelCallback")(bogus), E_INVALIDARG);
  EXPECT_EQ(s_library.Get<PFN_FreeCallback>("FreeCallback")(&bogus), E_INVALIDARG);
  EXPECT_EQ(s_library.Get<PFN_FreeCallback>("FreeCallback")(nullptr), E_POINTER);
  EXPECT_EQ(s_library.Get<PFN_CreateCallback>("CreateCallback")(&bogus, nullptr, nullptr, FALSE), E_INVALIDARG);
  EXPECT_EQ(s_library.Get<PFN_Initialize>("Initialize")(12345), 1);

  auto version = s_library.Get<PFN_GetSoftwareVersion>("GetSoftwareVersion");
  int size = 0;
  ASSERT_EQ(version(nullptr, &size), S_OK);
  EXPECT_EQ(size, 7);
  wchar_t text[16];
  EXPECT_EQ(version(text, &size), HRESULT_FROM_WIN32(ERROR_BUFFER_OVERFLOW));
  size = 8;
  EXPECT_EQ(version(text, &size), S_OK);
  EXPECT_STREQ(text, L"2.1.0.5");
  EXPECT_EQ(version(text, nullptr), E_POINTER);
}

TEST_F(SamplesLibraryTest, ImagesSaveAsPng) {
  SAMPLE_INFO studio = Find(L"Studio"), news = Find(L"News");
  std::string png = Path("thumb.png"), none = Path("none.png");
  auto save = s_library.Get<PFN_SaveImageToFile>("SaveSampleImageToFile");
  EXPECT_EQ(save(&studio, Widen(png).c_str()), S_OK);
  // These eight bytes are the signature with which a PNG file begins.
  EXPECT_EQ(ReadTestFile(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(save(&news, Widen(none).c_str()), S_FALSE);
  EXPECT_EQ(access(none.c_str(), F_OK), -1);
  EXPECT_EQ(save(&studio, nullptr), E_POINTER);
  EXPECT_EQ(save(&studio, L""), E_UNEXPECTED);
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  EXPECT_EQ(s_library.Get<PFN_SaveImageToStream>("SaveSampleImageToStream")(&studio, stream), S_OK);
  STATSTG stat = {};
  stream->Stat(&stat, STATFLAG_NONAME);
  EXPECT_GT(stat.cbSize.QuadPart, 8u);
  stream->Release();
  s_library.Get<PFN_FreeSample>("FreeSample")(&studio);
  s_library.Get<PFN_FreeSample>("FreeSample")(&news);
}

typedef HRESULT (*PFN_DisplayImage)(SAMPLE_INFO*, HWND);

TEST_F(SamplesLibraryTest, ImagesDrawStretchedIntoAWindow) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"McTestTile";
  RegisterClassW(&wc);
  HWND tile = CreateWindowExW(0, L"McTestTile", L"", WS_POPUP, 0, 0, 200, 150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tile, nullptr);
  SAMPLE_INFO studio = Find(L"Studio"), news = Find(L"News");
  auto display = s_library.Get<PFN_DisplayImage>("DisplaySampleImage");
  ASSERT_EQ(display(&studio, tile), S_OK);
  // The 16 x 12 thumbnail fills the whole 200 x 150 window, corners included.
  HDC dc = GetDC(tile);
  // The corner pixels matter: a picture drawn at its own size would end at 15, 11 and leave 199,
  // 149 untouched.
  for (POINT p : {POINT{0, 0}, POINT{199, 149}, POINT{100, 75}})
    EXPECT_EQ(GetPixel(dc, p.x, p.y), RGB(0x20, 0x80, 0xE0)) << p.x << "," << p.y;
  ReleaseDC(tile, dc);
  EXPECT_EQ(display(&news, tile), S_FALSE);
  DestroyWindow(tile);
  // Now the window is gone while the record is good; below, the record is freed as well and its
  // error comes first.
  EXPECT_EQ(display(&studio, tile), E_UNEXPECTED);
  s_library.Get<PFN_FreeSample>("FreeSample")(&studio);
  EXPECT_EQ(display(&studio, tile), E_INVALIDARG);
  s_library.Get<PFN_FreeSample>("FreeSample")(&news);
}

TEST(ErrorTextTest, DescriptionsFromQuartzByName) {
  HMODULE quartz = LoadLibraryW(L"quartz.dll");
  ASSERT_NE(quartz, nullptr);
  auto describe = reinterpret_cast<DWORD (*)(HRESULT, LPWSTR, DWORD)>(GetProcAddress(quartz, "AMGetErrorTextW"));
  ASSERT_NE(describe, nullptr);
  WCHAR text[200] = L"untouched";
  // The return value is the number of characters without the closing null, 27 here. In a buffer of
  // 4 three characters and the null fit, so the text is cut to The.
  EXPECT_EQ(describe(E_INVALIDARG, text, 200), 27u);
  EXPECT_STREQ(text, L"The parameter is incorrect.");
  EXPECT_EQ(describe(E_INVALIDARG, text, 4), 3u);
  EXPECT_STREQ(text, L"The");
  wcscpy(text, L"untouched");
  // For a code without a description the result is 0 and the buffer stays as it was.
  EXPECT_EQ(describe(static_cast<HRESULT>(0x80041234L), text, 200), 0u);
  EXPECT_STREQ(text, L"untouched");
  FreeLibrary(quartz);
}

// ---- The installer entries, called as an 8-bit installer calls its plug-ins.

struct InstallerHost {
  // The stack is a linked list shared with the plug-in. Each node is its own GlobalAlloc block,
  // and whoever pops a node frees it, so both sides have to use the same allocator.
  nsis_stack_t* top = nullptr;
  exec_flags_t flags = {};
  extra_parameters extra = {};
  std::vector<char> variables = std::vector<char>(1024 * 25);
  int registered = 0;
  // Script function runs: (position, code, text or value below the code).
  std::vector<std::tuple<int, std::string, std::string>> runs;
  // The callbacks in extra are plain function pointers and cannot capture this, so they find the
  // host here. Hence one host at a time.
  static InstallerHost* current;

  InstallerHost() {
    current = this;
    extra.exec_flags = &flags;
    extra.ExecuteCodeSegment = [](int position, HWND) {
      // Initialisers run from left to right, so the code on top is popped before the value below
      // it.
      std::string code = current->Pop(), value = current->Pop();
      current->runs.emplace_back(position, code, value);
      return 0;
    };
    extra.RegisterPluginCallback = [](HMODULE, NSISPLUGINCALLBACK) {
      ++current->registered;
      return 0;
    };
  }
  ~InstallerHost() {
    while (top) Pop();
  }
  void Push(const std::string& text) {
    // GPTR fills the block with zeros, and at most 1023 characters are copied, so the text is
    // always terminated; longer text is cut.
    auto entry = static_cast<nsis_stack_t*>(GlobalAlloc(GPTR, sizeof(nsis_stack_t) + 1024));
    strncpy(entry->text, text.c_str(), 1023);
    entry->next = top;
    top = entry;
  }
  std::string Pop() {
    if (!top) return "<empty>";
    nsis_stack_t* entry = top;
    top = entry->next;
    std::string text = entry->text;
    GlobalFree(entry);
    return text;
  }
  void Call(HMODULE module, const char* name) {
    auto entry = reinterpret_cast<NsisEntry>(GetProcAddress(module, name));
    // A failed assertion returns from Call but not from the test around it.
    ASSERT_NE(entry, nullptr) << name;
    entry(nullptr, 1024, variables.data(), &top, &extra);
  }
};
InstallerHost* InstallerHost::current = nullptr;

TEST_F(SamplesLibraryTest, InstallerEntriesInstallIncludedContent) {
  InstallerHost host;
  host.Push("0x10");  // script function address
  host.Push("0");     // synchronous
  host.Call(s_library.module, "NSISCreateCallback");
  EXPECT_EQ(host.flags.exec_error, 0);
  EXPECT_EQ(host.registered, 1);
  std::string record = host.Pop();
  ASSERT_NE(record, "<empty>");
  // The folder is pushed last because the entry pops it first; the record number lies below.
  host.Push(record);
  host.Push(Path("nsis"));  // no separator at the end
  host.Call(s_library.module, "NSISInstall");
  EXPECT_EQ(host.flags.exec_error, 0);
  // The entry has to take both arguments off, or later calls would read the wrong ones.
  EXPECT_TRUE(host.top == nullptr);
  for (const auto& file : s_studioFiles) EXPECT_TRUE(ReadTestFile(Path("nsis/" + file.first)) == file.second);
  // The script function runs as the posted messages are dispatched: code on top, text or value below.
  ASSERT_TRUE(PumpMessagesUntil([&] {
    for (const auto& run : host.runs)
      if (std::get<1>(run) == "4" && std::get<2>(run) == "Installed") return true;
    return false;
  }));
  // The text 0x10 is read as hexadecimal 16, and the plug-in runs the address less one.
  for (const auto& run : host.runs) EXPECT_EQ(std::get<0>(run), 15);
  host.Push(record);
  host.Call(s_library.module, "NSISFreeCallback");
  // The record is gone: a second free, a cancel and an install with it touch no handle.
  host.Push(record);
  host.Call(s_library.module, "NSISFreeCallback");
  // A number that was not handed out is popped and then ignored.
  host.Push("123456");
  host.Call(s_library.module, "NSISCancelCallback");
  EXPECT_TRUE(host.top == nullptr);
}

int AnswerNo(HWND, LPCWSTR, LPCWSTR, UINT, void* context) {
  // The context points to the test's counter; answering at once keeps a message box from waiting
  // for a user.
  ++*static_cast<int*>(context);
  return IDNO;
}

// MCConfig's installer entries and handles, beside MCSamples in one process.
TEST_F(SamplesLibraryTest, UpdaterInstallerEntries) {
  Library config;
  config.module = LoadLibraryW(L"MCConfig.dll");
  ASSERT_NE(config.module, nullptr);
  int questions = 0;
  // The hook holds the address of a local variable, so it has to be removed before the test ends.
  McSetMessageBoxHook(AnswerNo, &questions);
  InstallerHost host;
  host.Push("0");
  host.Push("0");
  host.Call(config.module, "NSISCreateCallback");
  std::string record = host.Pop();
  struct Case {
    const char* installed;
    int questions, error;
  } cases[] = {
      {"2.1.0.5", 0, 0},  // the offered version: nothing to do
      {"1.0", 1, 0},      // older: asked, answered no
      {"", 0, 1},         // no version: updates at once, but the list offers no package
  };
  for (const Case& c : cases) {
    questions = 0;
    host.Push(record);
    host.Push(c.installed);
    host.Call(config.module, "NSISInstall");
    EXPECT_EQ(questions, c.questions) << c.installed;
    EXPECT_EQ(host.flags.exec_error, c.error) << c.installed;
  }
  McSetMessageBoxHook(nullptr, nullptr);
  // Handles of one library are nothing to the other.
  CallbackLog log;
  HANDLE samplesHandle = nullptr;
  ASSERT_EQ(s_library.Get<PFN_CreateCallback>("CreateCallback")(&samplesHandle, Record, &log, FALSE), S_OK);
  // A refusal must not touch the handle: its own library still frees it with S_OK below.
  EXPECT_EQ(config.Get<PFN_CancelCallback>("CancelCallback")(samplesHandle), E_INVALIDARG);
  EXPECT_EQ(config.Get<PFN_FreeCallback>("FreeCallback")(&samplesHandle), E_INVALIDARG);
  EXPECT_EQ(s_library.Get<PFN_FreeCallback>("FreeCallback")(&samplesHandle), S_OK);
  host.Push(record);
  host.Call(config.module, "NSISFreeCallback");
  EXPECT_TRUE(host.top == nullptr);
}

TEST_F(SamplesLibraryTest, InstallerZipExtraction) {
  mkdir(Path("archives").c_str(), 0700);
  mkdir(Path("noarchives").c_str(), 0700);
  mkdir(Path("unpacked").c_str(), 0700);
  WriteTestFile(Path("archives/good.zip"), MakeTestZip({{"g/one.txt", "1"}}));
  // This has the zip signature but no usable archive behind it. The run still unpacks good.zip and
  // reports no error.
  WriteTestFile(Path("archives/damaged.zip"), "PK\x03\x04 not really");
  InstallerHost host;
  // The target is pushed first and the archive folder last.
  host.Push(Path("unpacked"));
  host.Push(Path("archives"));
  host.Call(s_library.module, "NSISZipExtractAll");
  EXPECT_EQ(host.flags.exec_error, 0);
  EXPECT_EQ(ReadTestFile(Path("unpacked/g/one.txt")), "1");
  // A folder without archives is no error, even though the target does not exist.
  host.Push(Path("unpacked2"));
  host.Push(Path("noarchives"));
  host.Call(s_library.module, "NSISZipExtractAll");
  EXPECT_EQ(host.flags.exec_error, 0);
  // Unlike the damaged archive, one whose entry climbs out of the target sets the error flag.
  WriteTestFile(Path("noarchives/bad.zip"), MakeTestZip({{"../../x.txt", "x"}}));
  host.Push(Path("unpacked2"));
  host.Push(Path("noarchives"));
  host.Call(s_library.module, "NSISZipExtractAll");
  EXPECT_EQ(host.flags.exec_error, 1);
}

}  // namespace
