// The application object: AfxWinMain runs InitInstance and the message loop; every message passes
// the application's PreTranslateMessage and the window objects' from the target up; destroying the
// main window ends the loop.
#include <Mfc/AfxWin.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> g_trace;

class Child : public CWnd {
 public:
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_USER + 3) g_trace.push_back("child pre");
    return FALSE;
  }
};

class MainWnd : public CWnd {
 public:
  Child child;
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_USER + 3) g_trace.push_back("main pre");
    return FALSE;
  }

 protected:
  afx_msg LRESULT OnSwallowed(WPARAM, LPARAM) {
    g_trace.push_back("swallowed message dispatched");
    return 0;
  }
  afx_msg LRESULT OnWalk(WPARAM, LPARAM) {
    g_trace.push_back("walk dispatched");
    return 0;
  }
  afx_msg LRESULT OnQuitNow(WPARAM, LPARAM) {
    g_trace.push_back("closing");
    DestroyWindow();
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MainWnd, CWnd)
  ON_MESSAGE(WM_USER + 1, &MainWnd::OnSwallowed)
  ON_MESSAGE(WM_USER + 3, &MainWnd::OnWalk)
  ON_MESSAGE(WM_USER + 2, &MainWnd::OnQuitNow)
END_MESSAGE_MAP()

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp(L"Test App") {}
  MainWnd main;
  std::wstring commandLine;
  bool mainSeenFromOtherThread = true;
  int exitCalls = 0;

  BOOL InitInstance() override {
    commandLine = m_lpCmdLine;
    if (!main.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr)) return FALSE;
    main.child.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD, 0, 0, 5, 5, main, nullptr);
    m_pMainWnd = &main;
    std::thread([this] { mainSeenFromOtherThread = AfxGetMainWnd() != nullptr; }).join();
    ::PostMessageW(main, WM_USER + 1, 0, 0);
    ::PostMessageW(main.child, WM_USER + 3, 0, 0);
    ::PostMessageW(main, WM_USER + 2, 0, 0);
    return TRUE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_USER + 1) {
      g_trace.push_back("app swallowed");
      return TRUE;
    }
    return CWinApp::PreTranslateMessage(msg);
  }
  int ExitInstance() override {
    ++exitCalls;
    return CWinApp::ExitInstance() + 5;
  }
};

TEST(AppTest, RunLoopPreTranslatesAndEndsWithTheMainWindow) {
  g_trace.clear();
  TestApp app;
  EXPECT_EQ(AfxGetApp(), &app);
  WCHAR line[] = L"/file:\"a b.set\"";
  int code = AfxWinMain(nullptr, nullptr, line, SW_SHOWNORMAL);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(app.exitCalls, 1);
  EXPECT_EQ(app.commandLine, std::wstring(L"/file:\"a b.set\""));
  EXPECT_STREQ(AfxGetAppName(), L"Test App");
  EXPECT_FALSE(app.mainSeenFromOtherThread);
  // WM_USER + 3 went to the child: the child's object first, then its parent's, then dispatch (to the
  // child, which has no handler, so the main window's handler never ran for it).
  std::vector<std::string> expected = {"app swallowed", "child pre", "main pre", "closing"};
  EXPECT_EQ(g_trace, expected);
  EXPECT_EQ(app.main.m_hWnd, nullptr);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

class FailingApp : public CWinApp {
 public:
  int exitCalls = 0;
  BOOL InitInstance() override { return FALSE; }
  int ExitInstance() override {
    ++exitCalls;
    return 3;
  }
};

TEST(AppTest, FailedInitInstanceSkipsTheLoop) {
  FailingApp app;
  WCHAR line[] = L"";
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, line, SW_SHOWNORMAL), 3);
  EXPECT_EQ(app.exitCalls, 1);
}

}  // namespace

namespace {

class WindowlessApp : public CWinApp {
 public:
  BOOL InitInstance() override { return TRUE; }
};

TEST(AppTest, LoopWithoutMainWindowEndsAtOnce) {
  WindowlessApp app;
  WCHAR line[] = L"";
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, line, SW_SHOWNORMAL), 0);
}

}  // namespace
