// The application object: AfxWinMain runs InitInstance and the message loop; every message passes
// the application's PreTranslateMessage and the window objects' from the target up; destroying the
// main window ends the loop.
#include <Mfc/AfxWin.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <string>
#include <thread>
#include <vector>

namespace {

// Handlers and PreTranslateMessage overrides append here in the order they run, so the test can
// compare the whole sequence at once.
std::vector<std::string> g_trace;

class Child : public CWnd {
 public:
  // FALSE lets the message go on to the parent's object and then to dispatch.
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
  // Its entry would show up in the trace if the application's TRUE did not stop WM_USER + 1 before
  // dispatch.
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
  // Starts as true so that the test fails if the thread never stores its answer.
  bool mainSeenFromOtherThread = true;
  int exitCalls = 0;

  BOOL InitInstance() override {
    commandLine = m_lpCmdLine;
    if (!main.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr)) return FALSE;
    main.child.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD, 0, 0, 5, 5, main, nullptr);
    m_pMainWnd = &main;
    // m_pMainWnd is already set at this point, so a null answer comes from asking on another
    // thread. Joining at once keeps this free of a race.
    std::thread([this] { mainSeenFromOtherThread = AfxGetMainWnd() != nullptr; }).join();
    ::PostMessageW(main, WM_USER + 1, 0, 0);
    ::PostMessageW(main.child, WM_USER + 3, 0, 0);
    ::PostMessageW(main, WM_USER + 2, 0, 0);
    // The posted messages wait in the queue until the loop runs. WM_USER + 2 is posted last
    // because its handler destroys the window the others depend on.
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
    // The base class returns 0 in this test, so the 5 that AfxWinMain hands back shows that this
    // override's result becomes the exit code.
    return CWinApp::ExitInstance() + 5;
  }
};

TEST(AppTest, RunLoopPreTranslatesAndEndsWithTheMainWindow) {
  g_trace.clear();
  TestApp app;
  // Constructing the object is enough to register it, before AfxWinMain is called.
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
  // Destroying the window must clear both the object's handle and the application's pointer to it.
  EXPECT_EQ(app.main.m_hWnd, nullptr);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

// FALSE from InitInstance skips the loop, but ExitInstance still runs once and its 3 becomes the
// exit code.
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

// Nothing here posts a quit message, so AfxWinMain returns only if the loop itself notices that
// there is no main window.
class WindowlessApp : public CWinApp {
 public:
  BOOL InitInstance() override { return TRUE; }
};

class UnnamedApp : public CWinApp {};

TEST(AppTest, AnUnnamedApplicationTakesTheTitleString) {
  UnnamedApp app;
  WCHAR line[] = L"";
  // Initialization alone settles the name; neither InitInstance nor the loop is needed.
  AfxWinInit(nullptr, nullptr, line, SW_SHOWNORMAL);
  EXPECT_STREQ(AfxGetAppName(), L"Framework Tests");
}

TEST(AppTest, LoopWithoutMainWindowEndsAtOnce) {
  WindowlessApp app;
  WCHAR line[] = L"";
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, line, SW_SHOWNORMAL), 0);
}

}  // namespace

namespace {

// The program's own path, next to which the test program is built.
std::string ProgramBeside(const char* name) {
  // readlink adds no terminator, so the path is built from the returned length. "/b/tests/run"
  // becomes "/b/tests/" plus name; if the link can't be read, the bare name is returned.
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return name;
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + name;
}

TEST(AppTest, ProgramEntryRunsTheStaticApplicationObject) {
  // The process id keeps test runs going on at the same time from sharing an output file.
  std::string out = ::testing::TempDir() + "mfc-app-out-" + std::to_string(getpid());
  std::string program = ProgramBeside("mfc_test_program");
  std::string env = "MC_MFC_APP_OUT=" + out;
  std::vector<std::string> args = {program, "/file:/tmp/my sets/a.set", "plain"};
  std::vector<char*> argv;
  // The pointers refer to the strings' own buffers, so args must not change before the spawn. Both
  // arrays have to end with a null pointer.
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // The child gets these two variables and nothing from this process's environment; the offscreen
  // platform lets it run without a display.
  std::string qpa = "QT_QPA_PLATFORM=offscreen";
  envp.push_back(&env[0]);
  envp.push_back(&qpa[0]);
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  // Wait for the program's end as an event on its process descriptor, at most a minute.
  int status = 0;
  // Where the call isn't available the descriptor is negative, and the waitpid further down waits
  // without a time limit.
  int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (process >= 0) {
    pollfd ended{process, POLLIN, 0};
    int ready = poll(&ended, 1, 60000);
    close(process);
    // poll gives 1 once the process has ended and 0 after the minute. The killed child is reaped
    // before FAIL leaves the test, so no zombie remains.
    if (ready != 1) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the program did not end";
    }
  }
  waitpid(pid, &status, 0);
  // The exit status has a meaning only after a normal exit, so this must hold before it is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(out.c_str());
  // Only the argument with a space is quoted, and argv[0] is missing. After the bar comes the
  // application's name, here the program's file name because theApp was given none.
  EXPECT_EQ(text.str(), "\"/file:/tmp/my sets/a.set\" plain|mfc_test_program");
}

}  // namespace
