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

#include <algorithm>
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

namespace {
// A child run in "live" mode: it runs, with its session, until End (a clean end) or Kill.
class LiveChild {
 public:
  explicit LiveChild(const std::string& base) {
    const char* program = getenv("RECOVERY_CHILD");
    int out[2], in[2];
    if (program == nullptr || pipe(out) != 0 || pipe(in) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    const char* args[] = {program, base.c_str(), "live", nullptr};
    if (posix_spawn(&pid_, program, &actions, nullptr, const_cast<char**>(args), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    input_ = in[1];
    char c;
    std::string line;
    int lines = 0;
    while (lines < 2 && read(out[0], &c, 1) == 1) {
      if (c != '\n') {
        line += c;
        continue;
      }
      if (++lines == 2) id = line;
      line.clear();
    }
    close(out[0]);
  }
  ~LiveChild() { Kill(); }
  // Ends the run cleanly; its exit status.
  int End() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    int status = -1;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = 0;
    return status;
  }
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  std::string id;

 private:
  pid_t pid_ = 0;
  int input_ = -1;
};

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The IDs the index names, with their "Failed" attribute.
std::vector<std::pair<std::string, std::string>> IndexEntries(const std::string& recovery) {
  std::vector<std::pair<std::string, std::string>> entries;
  const std::string text = ReadWholeFile(recovery + "Recovery.xml");
  for (size_t at = text.find("<ID"); at != std::string::npos; at = text.find("<ID", at + 1)) {
    const size_t failed = text.find("Failed=\"", at);
    const size_t open = text.find('>', at);
    const size_t close = text.find("</ID>", at);
    if (failed == std::string::npos || open == std::string::npos || close == std::string::npos) break;
    entries.emplace_back(text.substr(open + 1, close - open - 1), text.substr(failed + 8, text.find('"', failed + 8) - failed - 8));
  }
  return entries;
}
}  // namespace

// A run that goes on holds its session: a second start neither offers it nor touches it, the index keeps
// both; once the first is killed, the next start offers it.
TEST(RecoveryInstances, ALiveSessionBelongsToItsRun) {
  CoInitialize(nullptr);
  TempFolder temp;
  const std::string recovery = temp.Path() + "/Mattecraft/Recovery/";
  LiveChild first(temp.Path());
  ASSERT_EQ(first.id.size(), 38u);
  const std::string firstFolder = recovery + first.id + "/";
  std::string secondId;
  {
    CMattecraftRecovery second(temp.WPath().c_str());
    EXPECT_EQ(second.GetFailedSession(), nullptr) << "the first run's session is live";
    EXPECT_TRUE(second.IsSessionLive(Wide(first.id).c_str()));
    secondId = Narrow(second.StartSession()->GetID());
    const auto entries = IndexEntries(recovery);
    EXPECT_EQ(entries.size(), 2u) << ReadWholeFile(recovery + "Recovery.xml");
    EXPECT_NE(std::find(entries.begin(), entries.end(), std::make_pair(first.id, std::string("true"))), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), std::make_pair(secondId, std::string("true"))), entries.end());
    // A third start at the same time sees two live sessions.
    CMattecraftRecovery third(temp.WPath().c_str());
    EXPECT_EQ(third.GetFailedSession(), nullptr);
    EXPECT_EQ(IndexEntries(recovery).size(), 3u);
  }
  EXPECT_EQ(ReadWholeFile(firstFolder + "Session.log").empty(), false) << "the first run's files stay";
  // The second run ended cleanly while the first goes on: the first is still named failed (running).
  auto entries = IndexEntries(recovery);
  EXPECT_NE(std::find(entries.begin(), entries.end(), std::make_pair(first.id, std::string("true"))), entries.end());
  EXPECT_NE(std::find(entries.begin(), entries.end(), std::make_pair(secondId, std::string("false"))), entries.end());

  first.Kill();
  {
    CMattecraftRecovery next(temp.WPath().c_str());
    ASSERT_NE(next.GetFailedSession(), nullptr) << "the killed run is offered";
    EXPECT_EQ(Narrow(next.GetFailedSession()->GetID()), first.id);
    EXPECT_FALSE(PathExists(recovery + secondId)) << "a cleanly ended session's folder goes";
    // While it is on offer here, no other start offers it.
    CMattecraftRecovery other(temp.WPath().c_str());
    EXPECT_EQ(other.GetFailedSession(), nullptr);
  }
  EXPECT_FALSE(PathExists(firstFolder)) << "offered, then deleted";
}

// A run that ends cleanly while another goes on leaves the other's entry failed (running) and its own
// clean; nothing is offered to a later start while the other still runs.
TEST(RecoveryInstances, ACleanEndKeepsTheOtherRunsEntry) {
  CoInitialize(nullptr);
  TempFolder temp;
  const std::string recovery = temp.Path() + "/Mattecraft/Recovery/";
  std::string ownId;
  LiveChild other(temp.Path());
  {
    CMattecraftRecovery own(temp.WPath().c_str());
    ownId = Narrow(own.StartSession()->GetID());
  }
  ASSERT_EQ(other.id.size(), 38u);
  EXPECT_EQ(0, other.End());
  const auto entries = IndexEntries(recovery);
  EXPECT_NE(std::find(entries.begin(), entries.end(), std::make_pair(other.id, std::string("false"))), entries.end())
      << ReadWholeFile(recovery + "Recovery.xml");
  EXPECT_NE(std::find(entries.begin(), entries.end(), std::make_pair(ownId, std::string("false"))), entries.end());
  CMattecraftRecovery next(temp.WPath().c_str());
  EXPECT_EQ(next.GetFailedSession(), nullptr);
  EXPECT_FALSE(PathExists(recovery + other.id));
  EXPECT_FALSE(PathExists(recovery + ownId));
}
