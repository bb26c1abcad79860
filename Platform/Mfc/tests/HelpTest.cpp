// Help: a help file that cannot be opened is reported with the framework's message.
#include <Mfc/AfxWin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int Record(HWND, LPCWSTR text, LPCWSTR, UINT, void* context) {
  static_cast<std::vector<std::wstring>*>(context)->push_back(text);
  return IDOK;
}

class HelpApp : public CWinApp {
 public:
  HelpApp() : CWinApp(L"Help") {}
};

TEST(HelpTest, MissingHelpFileIsReported) {
  HelpApp app;
  WCHAR line[] = L"";
  AfxWinInit(nullptr, nullptr, line, SW_SHOWNORMAL);
  app.EnableHtmlHelp();
  std::wstring path = app.m_pszHelpFilePath;
  ASSERT_GE(path.size(), 4u);
  EXPECT_EQ(path.substr(path.size() - 4), L".CHM");  // the program's own path with the help extension
  std::vector<std::wstring> boxes;
  McMessageBoxHook previous = McSetMessageBoxHook(&Record, &boxes);
  app.HtmlHelp(reinterpret_cast<DWORD_PTR>(L"/html/Introduction.htm"), HH_DISPLAY_TOPIC);
  McSetMessageBoxHook(previous, nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], L"Failed to launch help.");
}

}  // namespace
