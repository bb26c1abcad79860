/*
 * Checks that a registered message posted to HWND_BROADCAST by a separate process arrives in this
 * process's queue with its parameters intact. The environment class gives the whole program a
 * temporary broadcast folder, and the test swaps in another for its own duration. The child
 * inherits that setting through environ.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "MessageLog.h"

extern char** environ;

namespace {
// Every test of this program listens for broadcasts in a private temporary folder, never in the user's.
class PrivateBroadcastFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "mc-messages-XXXXXX").string();
    // mkdtemp writes the final name into the string itself. On failure folder_ stays empty and
    // TearDown removes nothing.
    if (mkdtemp(&pattern[0])) {
      folder_ = pattern;
      setenv("MC_BROADCAST_DIR", folder_.c_str(), 1);
    }
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::string folder_;
};
// Registered during static initialisation, before the tests run; googletest takes ownership of the
// object.
const auto* registered = ::testing::AddGlobalTestEnvironment(new PrivateBroadcastFolder);
}  // namespace

TEST(BroadcastTest, ARegisteredMessageFromAnotherProcessReachesOurWindows) {
  std::string pattern = (std::filesystem::temp_directory_path() / "mc-broadcast-XXXXXX").string();
  ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
  std::string previous = std::getenv("MC_BROADCAST_DIR") ? std::getenv("MC_BROADCAST_DIR") : "";
  setenv("MC_BROADCAST_DIR", pattern.c_str(), 1);  // a folder of this test's own, with only our socket
  RegisterLoggingClass(L"McBroadcastTarget");
  HWND w = CreateWindowExW(0, L"McBroadcastTarget", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, w);
  // Upper case here and lower case in the probe's argument: both must map to the same message
  // number.
  UINT quit = RegisterWindowMessageW(L"MCQUIT");

  pid_t child = 0;
  char* args[] = {const_cast<char*>(MC_BROADCAST_PROBE), const_cast<char*>("mcquit"), const_cast<char*>("7"),
                  const_cast<char*>("9"), nullptr};
  ASSERT_EQ(0, posix_spawn(&child, MC_BROADCAST_PROBE, nullptr, nullptr, args, environ));
  int status = 0;
  // The probe has posted before the loop below starts, and its exit code tells a wrong argument
  // count (2), failed registration (3) and failed post (4) apart.
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));

  // Waits for the message, with a timer as the bound.
  SetTimer(w, 1, 10000, nullptr);
  MSG msg;
  bool got = false;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.message == quit && msg.hwnd == w) {
      got = true;
      EXPECT_EQ(7u, msg.wParam);
      EXPECT_EQ(9, msg.lParam);
      break;
    }
    // The ten-second timer ends the loop with got still false, so a lost message fails the test
    // instead of hanging it.
    if (msg.message == WM_TIMER && msg.hwnd == w) break;
    DispatchMessageW(&msg);
  }
  EXPECT_TRUE(got);
  DestroyWindow(w);
  setenv("MC_BROADCAST_DIR", previous.c_str(), 1);
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
}
