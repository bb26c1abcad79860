// A run of the program for the crash tests: starts a session under the given folder, logs, records a
// project, writes the backup, prints the session ID, and then ends as the mode says.
#include <Log/GlobalLog.h>
#include <Recovery/AppRecovery.h>
#include <Recovery/MattecraftRecovery.h>
#include <Win32/FileApi.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

// The main window's part: the recovery work marks the session failed.
class CChildWindow : public CAppRecovery {
 public:
  explicit CChildWindow(CMattecraftRecovery* recovery) : m_recovery(recovery) {}
  void Recover(LPCWSTR) override { m_recovery->MarkFailed(); }

 private:
  CMattecraftRecovery* m_recovery;
};

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

int main(int argc, char** argv) {
  const char* restartBase = getenv("MC_TEST_RESTART_BASE");
  if (argc < 3 && restartBase != nullptr) {
    // Started again after a crash (the restart command line is empty): report what was found.
    std::wstring id = L"none";
    {
      CMattecraftRecovery recovery(Wide(restartBase).c_str());
      if (CRecoverySession* failed = recovery.GetFailedSession()) id = failed->GetID();
    }
    // Printed once the recovery folder is left as this run ends it.
    printf("restarted %s\n", std::string(id.begin(), id.end()).c_str());
    fflush(stdout);
    return 0;
  }
  if (argc < 3) return 2;
  std::string base = argv[1];
  std::string mode = argv[2];
  CMattecraftRecovery* recovery = new CMattecraftRecovery(Wide(base).c_str());
  CChildWindow* window = new CChildWindow(recovery);
  printf("excluded %d\n", ExcludeFromErrorReporting() ? 1 : 0);
  CRecoverySession* session = recovery->StartSession();
  if (session == nullptr) return 3;
  session->AddParam(L"MCVersion", L"1.0.0.0");
  MC_LOG(LOGTYPE_INFORMATION, "Child session running", S_OK);
  session->RecordFile(L"/projects/Studio.SET");
  HANDLE backup = CreateFileW(session->GetBackupFile(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  std::string data = "backup of " + mode;
  DWORD written = 0;
  WriteFile(backup, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  CloseHandle(backup);
  MC_LOG(LOGTYPE_WARNING, "Backup written", S_OK);
  std::wstring id = session->GetID();
  printf("%s\n", std::string(id.begin(), id.end()).c_str());
  fflush(stdout);

  if (mode == "abort") abort();
  if (mode == "segv") {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  if (mode == "terminate") std::terminate();
  if (mode == "kill" || mode == "live") {
    // Runs until its input ends: "kill" is killed meanwhile, "live" then ends cleanly.
    char c;
    while (read(0, &c, 1) > 0) {
    }
    if (mode == "kill") _exit(4);
  }
  delete window;
  delete recovery;
  return 0;
}
