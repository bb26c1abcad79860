/*
 * Switches off core dumps for the calling program after checking that the name given is its own
 * executable.
 */
#include <Recovery/AppRecoveryApi.h>

#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include <sys/resource.h>
#include <unistd.h>

#include <string>

extern "C" HRESULT WINAPI WerAddExcludedApplication(PCWSTR exeName, BOOL allUsers) {
  (void)allUsers;
  if (exeName == nullptr) return E_INVALIDARG;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return E_FAIL;
  // readlink adds no terminator; the size passed above leaves room for it.
  self[n] = 0;
  int size = WideCharToMultiByte(CP_UTF8, 0, exeName, -1, nullptr, 0, nullptr, nullptr);
  std::string name(size > 0 ? size : 1, '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, exeName, -1, &name[0], size, nullptr, nullptr);
  name.resize(size > 0 ? size - 1 : 0);
  // Compared as a full path, case-sensitively, so a bare file name is refused.
  if (name != self) return E_INVALIDARG;
  // A crash of this program leaves no core dump behind.
  struct rlimit none = {0, 0};
  return setrlimit(RLIMIT_CORE, &none) == 0 ? S_OK : E_FAIL;
}
