#include <Com/Com.h>
#include <MsXml/MsXml.h>
#include <Recovery/BugReport.h>
#include <Recovery/MattecraftRecovery.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "TempFolder.h"

extern char** environ;

namespace {

struct ChildRun {
  std::string id;
  int status = 0;
};

// Runs the child in the mode; for "kill" it is killed with SIGKILL once it has reported its session.
// With restartLine, also waits (at most 20 s) for the line the restarted program prints.
ChildRun RunChild(const std::string& base, const std::string& mode, const std::vector<std::string>& extraEnv = {},
                  std::string* restartLine = nullptr) {
  ChildRun run;
  const char* program = getenv("RECOVERY_CHILD");
  if (program == nullptr) return run;
  int out[2], in[2];
  if (pipe(out) != 0 || pipe(in) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  const char* args[] = {program, base.c_str(), mode.c_str(), nullptr};
  pid_t pid = 0;
  std::vector<std::string> envText(extraEnv);
  for (char** e = environ; *e != nullptr; ++e) envText.push_back(*e);
  std::vector<char*> env;
  for (std::string& text : envText) env.push_back(&text[0]);
  env.push_back(nullptr);
  int spawned = posix_spawn(&pid, program, &actions, nullptr, const_cast<char**>(args), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(in[0]);
  if (spawned != 0) {
    close(out[0]);
    close(in[1]);
    return run;
  }
  char c;
  std::string excluded;
  while (read(out[0], &c, 1) == 1 && c != '\n') excluded += c;
  EXPECT_EQ(excluded, "excluded 1");
  while (read(out[0], &c, 1) == 1 && c != '\n') run.id += c;
  if (mode == "kill") kill(pid, SIGKILL);
  close(in[1]);
  waitpid(pid, &run.status, 0);
  if (restartLine != nullptr) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      pollfd fd = {out[0], POLLIN, 0};
      if (left <= 0 || poll(&fd, 1, left) <= 0 || read(out[0], &c, 1) != 1) break;
      // Read to the end: the restarted run and the supervisor are gone when the output ends.
      if (c != '\n') *restartLine += c;
    }
  }
  close(out[0]);
  return run;
}

bool XmlFileParses(const std::string& path) {
  IXMLDOMDocument* document = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                              reinterpret_cast<void**>(&document))))
    return false;
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  std::wstring wide(path.begin(), path.end());
  source.bstrVal = SysAllocString(wide.c_str());
  VARIANT_BOOL ok = VARIANT_FALSE;
  document->load(source, &ok);
  VariantClear(&source);
  document->Release();
  return ok == VARIANT_TRUE;
}

}  // namespace

class CrashRecovery : public ::testing::TestWithParam<std::pair<const char*, bool>> {};

TEST_P(CrashRecovery, NextStartFindsTheRightSessionFailedWithItsFilesIntact) {
  CoInitialize(nullptr);
  const std::string mode = GetParam().first;
  const bool failed = GetParam().second;
  TempFolder temp;
  ChildRun run = RunChild(temp.Path(), mode);
  ASSERT_EQ(run.id.size(), 38u) << mode;
  if (mode == "exit") {
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  } else {
    EXPECT_TRUE(WIFSIGNALED(run.status)) << mode;
  }
  const std::string recovery = temp.Path() + "/Mattecraft/Recovery/";
  const std::string folder = recovery + run.id + "/";
  EXPECT_TRUE(XmlFileParses(folder + "Session.log")) << mode;
  EXPECT_NE(ReadWholeFile(folder + "Session.log").find("Backup written"), std::string::npos);

  {
    CMattecraftRecovery next(temp.WPath().c_str());
    CRecoverySession* previous = next.GetFailedSession();
    if (!failed) {
      EXPECT_EQ(previous, nullptr);
      EXPECT_FALSE(PathExists(folder)) << "a clean run's folder is removed at the next start";
      return;
    }
    ASSERT_NE(previous, nullptr) << mode;
    EXPECT_EQ(Narrow(previous->GetID()), run.id);
    ASSERT_NE(previous->GetTarget(), nullptr);
    EXPECT_EQ(Narrow(previous->GetTarget()), "/projects/Studio.SET");
    EXPECT_EQ(ReadWholeFile(Narrow(previous->GetBackupFile())), "backup of " + mode);

    CBugReport* report = previous->CreateBugReport(BUGREPORT_LOG | BUGREPORT_SESSION, nullptr, nullptr);
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report->GetFiles().GetCount(), 3);
    const std::string copies[] = {"Session.log", "Session.xml", "Backup.tmp"};
    for (int i = 0; i < 3; ++i) {
      std::string copy = Narrow(report->GetFiles().GetAt(i));
      EXPECT_EQ(copy, folder + "Report/" + copies[i]);
      EXPECT_EQ(ReadWholeFile(copy), ReadWholeFile(folder + copies[i])) << copies[i];
    }
    delete report;
    EXPECT_FALSE(PathExists(folder + "Report"));
  }
  // The run that found the failure ended cleanly: its own folder goes at the following start, and
  // the failed session's folder went with the run that offered it.
  EXPECT_FALSE(PathExists(folder));
  CMattecraftRecovery third(temp.WPath().c_str());
  EXPECT_EQ(third.GetFailedSession(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Endings, CrashRecovery,
                         ::testing::Values(std::make_pair("exit", false), std::make_pair("abort", true),
                                           std::make_pair("segv", true), std::make_pair("kill", true),
                                           std::make_pair("terminate", true)),
                         [](const auto& info) { return std::string(info.param.first); });

TEST(CrashRestart, ACrashedRunIsStartedAgainAndFindsItsSessionFailed) {
  TempFolder temp;
  std::string restarted;
  ChildRun run = RunChild(temp.Path(), "segv", {"MC_RESTART_MIN_SECONDS=0", "MC_TEST_RESTART_BASE=" + temp.Path()},
                          &restarted);
  ASSERT_EQ(run.id.size(), 38u);
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV);
  EXPECT_EQ(restarted, "restarted " + run.id);
}

TEST(CrashRestart, NoRestartAfterANormalEndOrAKill) {
  for (const char* mode : {"exit", "kill"}) {
    TempFolder temp;
    std::string restarted;
    // The line would come at once; the end of the output (the last writer gone) ends the wait.
    ChildRun run = RunChild(temp.Path(), mode, {"MC_RESTART_MIN_SECONDS=0", "MC_TEST_RESTART_BASE=" + temp.Path()},
                            &restarted);
    ASSERT_EQ(run.id.size(), 38u) << mode;
    EXPECT_EQ(restarted, "") << mode;
  }
}
