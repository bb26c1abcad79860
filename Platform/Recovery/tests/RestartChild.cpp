// Registers for restart through the module looked up by name and then ends as asked:
//   restart_child FLAGS UNREGISTER ENDING COMMAND-LINE   (ENDING: segv, abort or exit)
// Started again (any other argument count), it prints its arguments on one line.
#include <Recovery/AppRecoveryApi.h>
#include <Win32/ModuleApi.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::string line = "restarted";
    for (int i = 1; i < argc; ++i) line += std::string(" [") + argv[i] + "]";
    printf("%s\n", line.c_str());
    return 0;
  }
  HMODULE module = LoadLibraryW(L"AppRecovery.dll");
  if (module == nullptr) return 3;
  auto restart = reinterpret_cast<PFN_RegisterApplicationRestart>(GetProcAddress(module, "RegisterApplicationRestart"));
  auto unregister =
      reinterpret_cast<PFN_UnregisterApplicationRestart>(GetProcAddress(module, "UnregisterApplicationRestart"));
  if (restart == nullptr || unregister == nullptr) return 4;
  std::string text = argv[4];
  std::wstring commandLine(text.begin(), text.end());
  if (FAILED(restart(commandLine.c_str(), static_cast<DWORD>(atoi(argv[1]))))) return 5;
  if (atoi(argv[2]) != 0 && FAILED(unregister())) return 6;
  printf("registered\n");
  fflush(stdout);
  std::string ending = argv[3];
  if (ending == "segv") raise(SIGSEGV);
  if (ending == "abort") abort();
  return 0;
}
