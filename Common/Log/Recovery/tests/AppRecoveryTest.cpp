#include <Recovery/AppRecovery.h>
#include <Win32/ProcessThreads.h>
#include <gtest/gtest.h>

#include <atomic>
#include <exception>

namespace {

class Window : public CAppRecovery {
 public:
  void Recover(LPCWSTR) override {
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

void OwnTerminate() {}

}  // namespace

TEST(AppRecovery, FirstInstanceHooksTerminateAndGivesItBack) {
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

  SendMessageW(window.Hwnd(), WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
  EXPECT_EQ(window.recovered, 1) << "the session end waits for the work";
  EXPECT_NE(window.recoveredOn, GetCurrentThreadId());

  SendMessageW(window.Hwnd(), WM_ENDSESSION, FALSE, ENDSESSION_CLOSEAPP);
  EXPECT_EQ(window.cancelled, 1);
  EXPECT_EQ(window.recovered, 1);
}

TEST(AppRecovery, ExcludedFromErrorReporting) { EXPECT_TRUE(ExcludeFromErrorReporting()); }
