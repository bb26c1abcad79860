// The end of the desktop session reaching windows, hung threads, and window states.
#include <User/SessionEnd.h>
#include <User/WinUser.h>
#include <User/WinMenus.h>
#include <Win32/ProcessThreads.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {
struct Heard {
  std::mutex lock;
  std::vector<std::string> lines;
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(lock);
    return lines;
  }
};
Heard heard;
std::atomic<BOOL> answer{TRUE};

LRESULT CALLBACK SessionProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_QUERYENDSESSION:
      heard.Add("query " + std::to_string(static_cast<unsigned long>(lParam)));
      return answer.load();
    case WM_ENDSESSION:
      heard.Add("end " + std::to_string(wParam));
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// A thread with a window that pumps its messages until WM_QUIT, or (busy) does not pump at all; a busy
// thread may never have looked at its queue.
class WindowThread {
 public:
  explicit WindowThread(bool pump = true, bool looked = true) {
    static bool registered = [] {
      WNDCLASSEXW wc{sizeof(wc)};
      wc.lpfnWndProc = SessionProc;
      wc.lpszClassName = L"McSessionTest";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    std::promise<HWND> made;
    auto ready = made.get_future();
    thread_ = std::thread([this, pump, looked, &made] {
      threadId_ = GetCurrentThreadId();
      HWND w = CreateWindowExW(0, L"McSessionTest", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
      MSG msg;
      if (looked) PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // started: it looked at its queue once
      made.set_value(w);
      if (pump) {
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      } else {
        std::unique_lock<std::mutex> guard(busyLock_);
        busyChanged_.wait(guard, [this] { return !busy_; });
      }
      DestroyWindow(w);
    });
    window_ = ready.get();
  }
  ~WindowThread() {
    {
      std::lock_guard<std::mutex> guard(busyLock_);
      busy_ = false;
      busyChanged_.notify_all();
    }
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND Window() const { return window_; }

 private:
  std::thread thread_;
  std::atomic<DWORD> threadId_{0};
  HWND window_ = nullptr;
  std::mutex busyLock_;
  std::condition_variable busyChanged_;
  bool busy_ = true;
};

// Waits (bounded) until the predicate holds.
template <class F>
bool Eventually(F f, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}
}  // namespace

// A thread waiting for input is never hung; one that stopped looking at its messages is, after the
// hang time; one that never looked at them is still starting.
TEST(HungWindows, OnlyAThreadThatStoppedLookingAtItsMessagesIsHung) {
  setenv("MC_HUNG_APP_TIMEOUT", "200", 1);
  WindowThread waiting(true), busy(false), starting(false, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(IsHungAppWindow(waiting.Window()));
  EXPECT_TRUE(IsHungAppWindow(busy.Window()));
  EXPECT_FALSE(IsHungAppWindow(starting.Window()));
  EXPECT_FALSE(IsHungAppWindow(nullptr));
  unsetenv("MC_HUNG_APP_TIMEOUT");
}

// Every top-level window is asked, then told the outcome; a refusal is told to all; a thread that does
// not answer costs the caller only the time given.
TEST(SessionEnd, WindowsAreAskedThenToldTheOutcome) {
  struct Case {
    const char* name;
    BOOL answer;
    BOOL ending;
    const char* told;
  } cases[] = {{"agreed", TRUE, TRUE, "end 1"}, {"refused", FALSE, FALSE, "end 0"}};
  for (const Case& c : cases) {
    WindowThread one, two;
    heard.Take();
    {
      std::lock_guard<std::mutex> guard(heard.lock);
      heard.lines.clear();
    }
    answer = c.answer;
    EXPECT_EQ(c.ending, McEndSession(ENDSESSION_LOGOFF, 5000)) << c.name;
    ASSERT_TRUE(Eventually([&] {
      auto lines = heard.Take();
      return std::count(lines.begin(), lines.end(), std::string(c.told)) == 2;
    })) << c.name;
    auto lines = heard.Take();
    EXPECT_EQ("query " + std::to_string(ENDSESSION_LOGOFF), lines.front()) << c.name;
    EXPECT_EQ(c.answer ? 2 : 1, std::count(lines.begin(), lines.end(), "query " + std::to_string(ENDSESSION_LOGOFF)))
        << c.name << ": a refusal stops the asking";
  }
  answer = TRUE;
  WindowThread hung(false);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(McEndSession(ENDSESSION_CLOSEAPP, 300)) << "no answer in time counts as agreed";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// SIGTERM reaches a program's windows as the end of the session; agreed, the process then ends by the
// signal; refused, it runs on.
TEST(SessionEnd, SigtermAsksTheWindowsAndEndsTheProcess) {
  for (const char* mode : {"agree", "refuse"}) {
    char pattern[] = "/tmp/mc-session-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string log = std::string(pattern) + "/heard.txt";
    const std::string ready = std::string(pattern) + "/ready";
    const char* args[] = {MC_SESSION_CHILD, mode, log.c_str(), ready.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(0, posix_spawn(&child, MC_SESSION_CHILD, nullptr, nullptr, const_cast<char**>(args), environ));
    ASSERT_TRUE(Eventually([&] { return access(ready.c_str(), F_OK) == 0; }, std::chrono::seconds(20)));
    kill(child, SIGTERM);
    int status = 0;
    auto text = [&] {
      std::ifstream in(log);
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
    };
    if (std::string(mode) == "agree") {
      ASSERT_TRUE(Eventually([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(10)));
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
      EXPECT_EQ("query 1\nend 1\n", text());
    } else {
      EXPECT_TRUE(Eventually([&] { return text() == "query 1\nend 0\n"; }, std::chrono::seconds(10)));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(0, waitpid(child, &status, WNOHANG)) << "a refusal keeps the program";
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    std::system((std::string("rm -rf '") + pattern + "'").c_str());
  }
}

namespace {
struct Sizes {
  std::vector<std::pair<WPARAM, SIZE>> sizes;
  std::vector<WPARAM> commands;
  int closes = 0;
  POINT minTrack{400, 300};
};
Sizes* sizes = nullptr;

LRESULT CALLBACK StateProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      if (sizes) sizes->sizes.push_back({wParam, SIZE{LOWORD(lParam), HIWORD(lParam)}});
      return 0;
    case WM_GETMINMAXINFO:
      if (sizes) reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = sizes->minTrack;
      return 0;
    case WM_SYSCOMMAND:
      if (sizes) sizes->commands.push_back(wParam & 0xFFF0);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CLOSE:
      if (sizes) ++sizes->closes;
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}
}  // namespace

// Maximising fills the work area, minimising keeps the place, restoring goes back, each with its WM_SIZE
// type; the window menu's commands do the same; a minimised maximised window comes back maximised.
TEST(WindowState, MaximiseMinimiseAndRestore) {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = StateProc;
  wc.lpszClassName = L"McStateTest";
  RegisterClassExW(&wc);
  Sizes seen;
  sizes = &seen;
  HWND w = CreateWindowExW(0, L"McStateTest", L"state", WS_OVERLAPPEDWINDOW, 50, 60, 500, 400, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(nullptr, w);
  const int screenW = GetSystemMetrics(SM_CXMAXIMIZED), screenH = GetSystemMetrics(SM_CYMAXIMIZED);
  struct Step {
    const char* name;
    bool bySystemCommand;
    int command;
    WPARAM sizeType;
    RECT rect;
    BOOL zoomed, iconic;
  } steps[] = {
      {"maximise", false, SW_SHOWMAXIMIZED, SIZE_MAXIMIZED, {0, 0, screenW, screenH}, TRUE, FALSE},
      {"minimise", false, SW_MINIMIZE, SIZE_MINIMIZED, {0, 0, screenW, screenH}, FALSE, TRUE},
      {"restore to maximised", false, SW_RESTORE, SIZE_MAXIMIZED, {0, 0, screenW, screenH}, TRUE, FALSE},
      {"restore", true, SC_RESTORE, SIZE_RESTORED, {50, 60, 550, 460}, FALSE, FALSE},
      {"menu minimise", true, SC_MINIMIZE, SIZE_MINIMIZED, {50, 60, 550, 460}, FALSE, TRUE},
      {"menu restore", true, SC_RESTORE, SIZE_RESTORED, {50, 60, 550, 460}, FALSE, FALSE},
      {"menu maximise", true, SC_MAXIMIZE, SIZE_MAXIMIZED, {0, 0, screenW, screenH}, TRUE, FALSE},
      {"show normal", false, SW_SHOWNORMAL, SIZE_RESTORED, {50, 60, 550, 460}, FALSE, FALSE},
  };
  for (const Step& s : steps) {
    seen.sizes.clear();
    if (s.bySystemCommand) SendMessageW(w, WM_SYSCOMMAND, s.command, 0);
    else ShowWindow(w, s.command);
    ASSERT_FALSE(seen.sizes.empty()) << s.name;
    EXPECT_EQ(s.sizeType, seen.sizes.back().first) << s.name;
    if (s.sizeType == SIZE_MINIMIZED) EXPECT_EQ(0, seen.sizes.back().second.cx) << s.name;
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(s.rect.left, r.left) << s.name;
    EXPECT_EQ(s.rect.right, r.right) << s.name;
    EXPECT_EQ(s.rect.bottom, r.bottom) << s.name;
    EXPECT_EQ(s.zoomed, IsZoomed(w)) << s.name;
    EXPECT_EQ(s.iconic, IsIconic(w)) << s.name;
  }
  // The window menu (Alt+Space) offers what fits a maximised window: Restore, not Maximize or Size.
  ShowWindow(w, SW_MAXIMIZE);
  PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);  // closes the menu once it is up
  SendMessageW(w, WM_SYSCOMMAND, SC_KEYMENU, L' ');
  HMENU system = GetSystemMenu(w, FALSE);
  EXPECT_FALSE(GetMenuState(system, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(system, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(system, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(system, SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED);
  ShowWindow(w, SW_RESTORE);
  // The maximised size is still held to the minimum tracking size.
  seen.minTrack = {screenW + 100, 300};
  ShowWindow(w, SW_MAXIMIZE);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(screenW + 100, r.right - r.left);
  SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(1, seen.closes) << "the window decides about closing";
  sizes = nullptr;
  DestroyWindow(w);
}
