// Help: a topic of a help folder opens through the shell; a help file or topic that cannot be opened
// is reported with the framework's message and the reason.
#include <Mfc/AfxWin.h>
#include <Win32/ModuleApi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

int Record(HWND, LPCWSTR text, LPCWSTR, UINT, void* context) {
  static_cast<std::vector<std::wstring>*>(context)->push_back(text);
  return IDOK;
}

// As programs do, the application switches to HTML Help in its constructor, before the framework
// knows the program's path.
class HelpApp : public CWinApp {
 public:
  HelpApp() : CWinApp(L"Help") { EnableHtmlHelp(); }
};

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WCHAR line[] = L"";
    AfxWinInit(nullptr, nullptr, line, SW_SHOWNORMAL);
    previous_ = McSetMessageBoxHook(&Record, &boxes_);
  }
  void TearDown() override {
    McSetMessageBoxHook(previous_, nullptr);
    if (!folder_.empty()) {
      setenv("PATH", savedPath_.c_str(), 1);
      fs::remove_all(folder_);
    }
  }
  // A help folder with one topic page, and a fake desktop opener on PATH that records its argument.
  void MakeHelpFolder() {
    char pattern[] = "/tmp/mfc-help-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    folder_ = pattern;
    fs::create_directories(folder_ / "Program.CHM" / "html");
    std::ofstream(folder_ / "Program.CHM" / "html" / "Introduction.htm") << "<html></html>";
    fs::create_directories(folder_ / "bin");
    std::ofstream(folder_ / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (folder_ / "opened.txt").string()
                                                << "'\n";
    fs::permissions(folder_ / "bin" / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    setenv("PATH", ((folder_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    helpPath_ = (folder_ / "Program.CHM").wstring();
    app_.m_pszHelpFilePath = helpPath_.c_str();
  }
  std::string Opened() const {
    std::ifstream in(folder_ / "opened.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void ShowTopic(LPCWSTR topic) { app_.HtmlHelp(reinterpret_cast<DWORD_PTR>(topic), HH_DISPLAY_TOPIC); }

  HelpApp app_;
  std::vector<std::wstring> boxes_;
  McMessageBoxHook previous_ = nullptr;
  fs::path folder_;
  std::string savedPath_;
  std::wstring helpPath_;
};

TEST_F(HelpTest, MissingHelpFileIsReported) {
  std::wstring path = app_.m_pszHelpFilePath;
  wchar_t program[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  EXPECT_EQ(std::wstring(program) + L".CHM", path) << "the program's own path with the HTML Help extension";
  ShowTopic(L"/html/Introduction.htm");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], L"Failed to launch help.\nThe help was not found: " + path);
}

// The topic's page of a help folder reaches the desktop's opener; a topic the folder lacks is a failure.
TEST_F(HelpTest, TopicsOfAHelpFolderOpenAsPages) {
  MakeHelpFolder();
  const std::string page = (folder_ / "Program.CHM" / "html" / "Introduction.htm").string();
  ShowTopic(L"/html/Introduction.htm#start");
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(page + "\n", Opened());

  // The topic named in the help path itself ("file::/topic").
  std::wstring withTopic = helpPath_ + L"::/html/Introduction.htm";
  app_.m_pszHelpFilePath = withTopic.c_str();
  app_.HtmlHelp(0, HH_DISPLAY_TOPIC);
  app_.m_pszHelpFilePath = helpPath_.c_str();
  EXPECT_EQ(page + "\n" + page + "\n", Opened());

  ShowTopic(L"/html/Missing.htm");
  ShowTopic(nullptr);  // no index page in this folder
  EXPECT_EQ(page + "\n" + page + "\n", Opened()) << "nothing more opened";
  ASSERT_EQ(boxes_.size(), 2u);
  const std::wstring pages = (folder_ / "Program.CHM" / "html").wstring();
  EXPECT_EQ(boxes_[0], L"Failed to launch help.\nThe help page was not found: " + pages + L"/Missing.htm");
  EXPECT_EQ(boxes_[1], L"Failed to launch help.\nThe help page was not found: " + helpPath_ + L"/index.htm");
}

// A desktop whose opener finds no program for the page: the message says so and names the page.
TEST_F(HelpTest, ADesktopWithoutABrowserIsNamedAsTheReason) {
  MakeHelpFolder();
  // xdg-open's answer when no program takes the target.
  std::ofstream(folder_ / "bin" / "xdg-open", std::ios::trunc) << "#!/bin/sh\nexit 3\n";
  ShowTopic(L"/html/Introduction.htm");
  ASSERT_EQ(boxes_.size(), 1u);
  const std::wstring page = (folder_ / "Program.CHM" / "html" / "Introduction.htm").wstring();
  EXPECT_EQ(boxes_[0], L"Failed to launch help.\nNo program of this desktop opens " + page +
                           L": the help opens in a web browser through xdg-open (package xdg-utils).");
}

}  // namespace
