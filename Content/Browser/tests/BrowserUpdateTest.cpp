// The update check reads the installed version from the version block of the "Mattecraft" program
// file beside the browser (this test runs from a folder of its own with such a file, which carries
// the project's version) and offers only a newer version from the content list; the browser and the
// libraries built beside it carry the same project version.
#include <Win32/VersionApi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BrowserTestSupport.h"
#include "ContentFixtures.h"
#include "RecordingOwner.h"
#include "TestFolder.h"
#include "TestHttpServer.h"

namespace {

const auto* const kGdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

// The project's version with its last part changed by delta.
std::string VersionPlus(int delta) {
  std::string version = MC_PROJECT_VERSION;
  const size_t dot = version.rfind('.');
  return version.substr(0, dot + 1) + std::to_string(std::stoi(version.substr(dot + 1)) + delta);
}

TEST(BrowserUpdateTest, InstalledVersionComesFromTheProgramFileBesideTheBrowser) {
  setlocale(LC_CTYPE, "C.UTF-8");
  TestFolder folder;
  const std::string root = folder.Path();
  for (const char* dir : {"/web", "/web/dl", "/registry", "/tmp"}) mkdir((root + dir).c_str(), 0700);
  setenv("MC_REGISTRY_DIR", (root + "/registry").c_str(), 1);
  setenv("TMPDIR", (root + "/tmp").c_str(), 1);
  TestHttpServer server(root + "/web");
  ASSERT_NE(0, server.Port());
  setenv("MC_CONTENT_HOST", ("http://127.0.0.1:" + std::to_string(server.Port())).c_str(), 1);
  // An older version in the settings must not count while the program file tells its own.
  SetProductValue(L"Version", L"0.0.0.1");
  Boxes boxes;
  McSetMessageBoxHook(&Boxes::Hook, &boxes);
  const struct {
    std::string offered;
    bool asked;
  } cases[] = {{VersionPlus(0), false}, {VersionPlus(1), true}};
  for (const auto& c : cases) {
    WriteFile(root + "/web/dl/content.xml", "<?xml version=\"1.0\"?>\n<content><software version=\"" + c.offered +
                                                "\"/>\n" + Set("Studio", "set", "sets/studio.zip", "") + "</content>\n");
    boxes.texts.clear();
    CAppDlg dialog;
    RunDialog(dialog, [](CAppDlg& d) {
      if (d.Tabs().empty()) return true;
      d.PostMessage(WM_COMMAND, CAppDlg::ID_EXIT);
      return false;
    });
    ASSERT_EQ(c.asked ? 1u : 0u, boxes.texts.size()) << c.offered;
    if (c.asked)
      EXPECT_EQ(L"Newer version '" + std::wstring(c.offered.begin(), c.offered.end()) +
                    L"' of application available to be downloaded and installed.\nWould you like to update?",
                boxes.texts[0]);
  }
  McSetMessageBoxHook(nullptr, nullptr);
  SetProductValue(L"Version", nullptr);
}

TEST(BrowserUpdateTest, TheBrowserAndTheLibrariesBesideItCarryTheProjectVersion) {
  const char* bin = std::getenv("MC_BIN_DIR");
  ASSERT_NE(nullptr, bin);
  const std::wstring expected(MC_PROJECT_VERSION, MC_PROJECT_VERSION + std::strlen(MC_PROJECT_VERSION));
  const struct {
    const char* file;
    DWORD type;
  } cases[] = {{"MCContentBrowser", VFT_APP},       {"Mattefilters.so", VFT_DLL},  {"Avi.MCPlugin.so", VFT_DLL},
               {"Avchd.MCPlugin.so", VFT_DLL},      {"Flv.MCPlugin.so", VFT_DLL},  {"Mkv.MCPlugin.so", VFT_DLL},
               {"QuickTime.MCPlugin.so", VFT_DLL}};
  for (const auto& c : cases) {
    const std::string narrow = std::string(bin) + "/" + c.file;
    const std::wstring file(narrow.begin(), narrow.end());
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
    ASSERT_NE(0u, size) << c.file << " error " << GetLastError();
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data())) << c.file;
    wchar_t* text = nullptr;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904E4\\FileVersion", reinterpret_cast<LPVOID*>(&text),
                               &length)) << c.file;
    EXPECT_EQ(expected, text) << c.file;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &length)) << c.file;
    EXPECT_EQ(c.type, fixed->dwFileType) << c.file;
  }
}

}  // namespace
