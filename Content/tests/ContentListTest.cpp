/*
 * Checks how CSamplesDownloader reads content lists and installs from them, against a local HTTP
 * server. The suite setup writes one folder per scenario (full, empty, broken, noinc) and then
 * starts one server over all of them. A test picks its scenario through Engine, which puts the
 * prefix into MC_CONTENT_HOST before it makes the object, and deletes that object itself.
 */
#include <Com/Com.h>
#include <Win32/WinError.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "CSamplesDownloader.h"
#include "ContentFixtures.h"
#include "TestFolder.h"
#include "TestHttpServer.h"
#include "TestZipWriter.h"

namespace {

class ContentListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setlocale(LC_CTYPE, "C.UTF-8");
    s_folder = new TestFolder();
    const std::string root = s_folder->Path();
    // mkdir makes one level at a time, so a parent has to stand before its children in this list.
    for (const char* dir : {"/full", "/full/dl", "/full/dl/sets", "/full/dl/scenes", "/full/dl/img", "/empty",
                            "/empty/dl", "/broken", "/broken/dl", "/noinc", "/noinc/dl", "/out"})
      mkdir((root + dir).c_str(), 0700);
    std::string png = MakeTestPng(8, 6);
    WriteTestFile(root + "/full/dl/img/thumb.png", png);
    WriteTestFile(root + "/full/dl/sets/studio.zip", MakeTestZip({{"studio/a.txt", "A"}}));
    WriteTestFile(root + "/full/dl/scenes/news desk.scene", "<?xml version=\"1.0\"?><Scene/>\n");
    WriteTestFile(root + "/full/dl/scenes/plain.xml", "<?xml version=\"1.0\"?><Other/>\n");
    std::string base64 = Base64(MakeTestPng(40, 30));
    // Six sets are written and five are expected back: Broken, with an unknown type and no link,
    // is left out. Mixed case in tags, attributes and types, paths with and without a leading
    // slash, a repeated link and an image inside the text as base64 are all there for the parser
    // to cope with.
    WriteTestFile(root + "/full/dl/content.xml",
                  "<?xml version=\"1.0\"?>\n<content>\n"
                  " <software version=\"2.1.0.5\"/>\n <Software version=\"2.2.0.0\"/>\n"
                  " <set name=\"Studio\" version=\"1.0\" type=\"set\" included=\"\" id=\"s1\">"
                  "<description>Virtual studio</description><link>sets/studio.zip</link>"
                  "<image>img/thumb.png</image></set>\n"
                  " <SET NaMe=\"News\" type=\"SCENE\" included=\"1\" id=\"s2\"><info>News desk</info>"
                  "<url>scenes/news%20desk.scene</url><thumbnail>" + base64 + "</thumbnail></SET>\n"
                  " <set name=\"Clip\" type=\"Video\" included=\"yes\" id=\"s3\"><description>d</description>"
                  "<link>img/thumb.png</link><link>scenes/plain.xml</link></set>\n"
                  " <set name=\"Gone\" type=\"Tutorial\" id=\"s4\"><description>x</description>"
                  "<link>/404/x.zip</link><image>img/thumb.png</image></set>\n"
                  " <set name=\"Broken\" type=\"weird\"><description>x</description></set>\n"
                  " <set name=\"Picture\" type=\"Set\"><link>img/thumb.png</link></set>\n"
                  "</content>\n");
    // The leading slash makes the link start at the server root, so this list points at the
    // archive under /full.
    WriteTestFile(root + "/noinc/dl/content.xml",
                  "<content><set name=\"Studio\" included=\"no\"><description>d</description>"
                  "<link>/full/dl/sets/studio.zip</link></set></content>");
    // The root is a list element and holds no set, which counts as a valid list of nothing.
    WriteTestFile(root + "/empty/dl/content.xml", "<list><software version=\"1.0\"/><other/></list>");
    // The set element is not closed, so the XML is malformed.
    WriteTestFile(root + "/broken/dl/content.xml", "<content><set name=\"x\"></content>");
    s_server = new TestHttpServer(root);
    CoInitialize(nullptr);
  }
  static void TearDownTestSuite() {
    // The server serves from the folder, so it goes first.
    delete s_server;
    delete s_folder;
  }
  // An engine whose content list lies under the prefix on the test server.
  static CSamplesDownloader* Engine(const std::string& prefix) {
    std::string host = "http://127.0.0.1:" + std::to_string(s_server->Port()) + prefix;
    setenv("MC_CONTENT_HOST", host.c_str(), 1);
    return new CSamplesDownloader();
  }
  static std::wstring Url(const std::wstring& path) { return s_server->Url(L"/full" + path); }

  static TestFolder* s_folder;
  static TestHttpServer* s_server;
};

TestFolder* ContentListTest::s_folder = nullptr;
TestHttpServer* ContentListTest::s_server = nullptr;

TEST_F(ContentListTest, RecordsOfTheFullList) {
  ASSERT_NE(s_server->Port(), 0);
  CSamplesDownloader* engine = Engine("/full");
  ASSERT_EQ(engine->LoadContentList(nullptr), S_OK);
  WCHAR version[50];
  int size = 50;
  ASSERT_EQ(engine->GetSoftwareVersion(version, &size), S_OK);
  EXPECT_STREQ(version, L"2.2.0.0");
  int count = 0;
  ASSERT_EQ(engine->GetSamplesList(nullptr, &count, nullptr), S_OK);
  EXPECT_EQ(count, 5);

  // An empty included attribute and the value 1 set the flag, while yes does not. Clip has two
  // links and the second one counts.
  struct Expected {
    const wchar_t* name;
    DWORD flags;
    const wchar_t* type;
    std::wstring link;
    bool reachable, downloadable;
    const wchar_t* fileName;
    bool image, description;
    HRESULT canInstall;
  } cases[] = {
      {L"Studio", SAMPLE_TYPE_SET | SAMPLE_FLAG_INCLUDED, L"set", Url(L"/dl/sets/studio.zip"), true, true,
       L"studio.zip", true, true, S_OK},
      {L"news", SAMPLE_TYPE_SCENE | SAMPLE_FLAG_INCLUDED, L"SCENE", Url(L"/dl/scenes/news%20desk.scene"), true, true,
       L"news desk.scene", true, true, S_OK},
      {L"Clip", SAMPLE_TYPE_VIDEO, L"Video", Url(L"/dl/scenes/plain.xml"), true, false, L"plain.xml", false, true,
       S_FALSE},
      {L"Gone", SAMPLE_TYPE_TUTORIAL, L"Tutorial", s_server->Url(L"/404/x.zip"), false, false, L"", true, true,
       S_FALSE},
      {L"Picture", SAMPLE_TYPE_SET, L"Set", Url(L"/dl/img/thumb.png"), true, false, L"", false, false, S_FALSE},
  };
  for (const Expected& e : cases) {
    SAMPLE_INFO record = {};
    ASSERT_EQ(engine->FindSample(e.name, false, &record), S_OK) << e.name;
    EXPECT_EQ(record.dwFlags, e.flags) << e.name;
    EXPECT_STREQ(record.szType, e.type);
    EXPECT_EQ(std::wstring(record.szLink), e.link);
    EXPECT_EQ(record.pPrivate->bReachable != 0, e.reachable) << e.name;
    EXPECT_EQ(record.pPrivate->bDownloadable != 0, e.downloadable) << e.name;
    EXPECT_STREQ(record.pPrivate->szFileName, e.fileName);
    EXPECT_EQ(record.pImage != nullptr, e.image) << e.name;
    EXPECT_EQ(record.pszDescription != nullptr, e.description) << e.name;
    EXPECT_EQ(engine->CanInstall(&record), e.canInstall) << e.name;
    // FindSample fills a record that the caller has to free.
    engine->FreeSample(&record);
  }
  // The 77 is a marker: a search that finds nothing must leave the record as it was.
  SAMPLE_INFO none = {};
  none.dwReserved = 77;
  EXPECT_EQ(engine->FindSample(L"Broken", false, &none), S_FALSE);
  EXPECT_EQ(none.dwReserved, 77u);
  SAMPLE_INFO byId = {};
  // With true the search goes by id, and S2 finds s2, so case does not matter.
  ASSERT_EQ(engine->FindSample(L"S2", true, &byId), S_OK);
  EXPECT_STREQ(byId.szName, L"News");
  engine->FreeSample(&byId);
  delete engine;
}

TEST_F(ContentListTest, ListsWithoutSamplesOrThatFail) {
  // The prefix /missing has no folder on the server, so its list cannot be fetched.
  struct Case {
    const char* prefix;
    HRESULT result;
  } cases[] = {
      {"/empty", S_OK},
      {"/broken", E_FAIL},
      {"/missing", static_cast<HRESULT>(0x800C0005L)},
      {"/short/full", HRESULT_FROM_WIN32(12030)},
  };
  for (const Case& c : cases) {
    CSamplesDownloader* engine = Engine(c.prefix);
    EXPECT_EQ(engine->LoadContentList(nullptr), c.result) << c.prefix;
    // Starts at -1 so that the zero expected below must have been written by the call.
    int count = -1;
    if (SUCCEEDED(c.result)) {
      // An empty list is loaded again by the next call that needs it.
      EXPECT_EQ(engine->GetSamplesList(nullptr, &count, nullptr), S_OK);
      EXPECT_EQ(count, 0);
    }
    delete engine;
  }
}

TEST_F(ContentListTest, AutoContentInstallsTheIncludedSamples) {
  struct Case {
    const char* prefix;
    HRESULT result;
    // Studio is unpacked and News is copied under its decoded name, so news%20desk.scene becomes
    // news desk.scene. Clip, Gone and Picture lack the included flag and stay out.
    std::set<std::string> files;
  } cases[] = {
      {"/full", S_OK, {"studio/", "studio/a.txt", "news desk.scene"}},
      {"/noinc", S_FALSE, {}},
      {"/empty", S_FALSE, {}},
  };
  for (const Case& c : cases) {
    CSamplesDownloader* engine = Engine(c.prefix);
    // Adding 1 to the prefix skips its slash: /full gives out/autofull.
    std::string folder = s_folder->Path() + "/out/auto" + (c.prefix + 1);
    EXPECT_EQ(engine->InstallAutoContent(Widen(folder).c_str(), nullptr), c.result) << c.prefix;
    EXPECT_EQ(s_folder->Contents("out/auto" + std::string(c.prefix + 1)), c.files) << c.prefix;
    // A folder made for nothing is gone again.
    if (c.files.empty()) EXPECT_NE(access(folder.c_str(), F_OK), 0) << c.prefix;
    delete engine;
  }
}

}  // namespace
