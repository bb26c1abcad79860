/*
 * Checks how a CAppRecovery window reacts to termination hooks, session end messages and a hung
 * thread. The Window class records the callbacks, and the tests drive it with real messages and
 * compare counts and thread IDs. The hang test runs the window on a second thread, which it blocks
 * and later releases, while the main thread watches the counters.
 */
#include <Recovery/AppRecovery.h>
#include <Win32/ProcessThreads.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <future>
#include <thread>

namespace {

// Recover is called on a thread other than the window's, so what it writes is atomic; the plain
// members are used on the thread that sends the messages.
class Window : public CAppRecovery {
 public:
  void Recover(LPCWSTR) override {
    // Stored before the counter goes up: the hang test waits for the counter and then reads this
    // ID.
    recoveredOn = GetCurrentThreadId();
    ++recovered;
  }
  BOOL CanEndSession() override { return canEnd; }
  void OnRecoveryCancelled() override { ++cancelled; }
  HWND Hwnd() const { return m_wnd->GetHandle(); }

  std::atomic<int> recovered{0};
  std::atomic<DWORD> recoveredOn{0};
  int cancelled = 0;
  BOOL canEnd = TRUE;
};

// A handler with a known address, installed to see whether it is put back; it is not meant to be
// called.
void OwnTerminate() {}

}  // namespace

TEST(AppRecovery, FirstInstanceHooksTerminateAndGivesItBack) {
  // The test runner's own handler is kept here and restored at the end.
  std::terminate_handler before = std::set_terminate(&OwnTerminate);
  {
    Window first;
    EXPECT_EQ(std::get_terminate(), &CAppRecovery::crt_terminate_func);
    {
      Window second;
      EXPECT_EQ(std::get_terminate(), &CAppRecovery::crt_terminate_func);
    }
    EXPECT_EQ(std::get_terminate(), &CAppRecovery::crt_terminate_func) << "the second never restores";
  }
  EXPECT_EQ(std::get_terminate(), &OwnTerminate);
  std::set_terminate(before);
}

TEST(AppRecovery, SessionEndRunsTheWorkOnItsOwnThreadOrCancels) {
  Window window;
  ASSERT_NE(window.Hwnd(), nullptr);
  EXPECT_EQ(SendMessageW(window.Hwnd(), WM_QUERYENDSESSION, 0, 0), TRUE) << "not a close of this program";
  window.canEnd = FALSE;
  EXPECT_EQ(SendMessageW(window.Hwnd(), WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), FALSE);

  // SendMessageW returns only after the message is handled, so the count can be checked without
  // waiting.
  SendMessageW(window.Hwnd(), WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
  EXPECT_EQ(window.recovered, 1) << "the session end waits for the work";
  EXPECT_NE(window.recoveredOn, GetCurrentThreadId());

  // FALSE means the session is not ending after all, which must cancel and not run the work again.
  SendMessageW(window.Hwnd(), WM_ENDSESSION, FALSE, ENDSESSION_CLOSEAPP);
  EXPECT_EQ(window.cancelled, 1);
  EXPECT_EQ(window.recovered, 1);
}

TEST(AppRecovery, ExcludedFromErrorReporting) { EXPECT_TRUE(ExcludeFromErrorReporting()); }

// The window thread stops looking at its messages: the recovery work runs on a thread of its own while it
// hangs, once per hang; a thread waiting for input is not hung.
TEST(AppRecovery, AHungWindowThreadRunsTheRecoveryWork) {
  // Set before the UI thread starts, so it is in place when the window is made.
  setenv("MC_HUNG_APP_TIMEOUT", "300", 1);
  std::promise<Window*> made;
  std::atomic<bool> release{false};
  std::atomic<DWORD> uiThread{0};
  std::thread ui([&] {
    uiThread = GetCurrentThreadId();
    Window window;
    // The window lives on the other thread's stack, so the pointer may be used only until release
    // lets that thread finish.
    made.set_value(&window);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_USER) {
        // Hung: no message is looked at until released.
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
      }
      DispatchMessageW(&msg);
    }
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  });
  // Also ensures that uiThread is set, since it is stored before the promise is fulfilled.
  Window* window = made.get_future().get();
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  EXPECT_EQ(0, window->recovered) << "waiting for input is no hang";
  // Posted to the thread, not to a window, so the message loop itself picks it up and blocks.
  PostThreadMessageW(uiThread, WM_USER, 0, 0);
  // Polls for up to 10 seconds but stops as soon as the work has run.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       window->recovered == 0 && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(1, window->recovered) << "the hang was noticed";
  EXPECT_NE(uiThread.load(), window->recoveredOn.load());
  // The thread is still blocked during this wait, so a second run for the same hang would show in
  // the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(1, window->recovered) << "once per hang";
  // Must come before the join, which would otherwise wait forever for the blocked thread.
  release = true;
  ui.join();
  unsetenv("MC_HUNG_APP_TIMEOUT");
}
