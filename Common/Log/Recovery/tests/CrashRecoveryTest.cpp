#include <Com/Com.h>
#include <MsXml/MsXml.h>
#include <Recovery/BugReport.h>
#include <Recovery/MattecraftRecovery.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "TempFolder.h"

extern char** environ;

namespace {

struct ChildRun {
  std::string id;
  int status = 0;
};

// Runs the child in the mode; for "kill" it is killed with SIGKILL once it has reported its session.
ChildRun RunChild(const std::string& base, const std::string& mode) {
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
  int spawned = posix_spawn(&pid, program, &actions, nullptr, const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(in[0]);
  if (spawned != 0) {
    close(out[0]);
    close(in[1]);
    return run;
  }
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') run.id += c;
  if (mode == "kill") kill(pid, SIGKILL);
  close(in[1]);
  waitpid(pid, &run.status, 0);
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
