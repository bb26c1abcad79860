// mcregsvr [/u] [/s] [/n] [/i[:cmdline]] <library>: registers (or with /u unregisters) an in-process
// server by calling its DllRegisterServer (DllUnregisterServer). /i also calls DllInstall with the
// command line (after registering, before unregistering); /n skips DllRegisterServer/DllUnregisterServer.
// Exit codes: 0 success, 1 usage, 3 the library does not load, 4 an entry point is missing,
// 5 an entry point failed.
#include <Com/Com.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

// Only a two-character argument matches, so "/i:user" falls through to the prefix test in main.
// Pass letter in lower case: 'u' - 'a' + 'A' gives 'U', which accepts both cases.
bool IsOption(const std::string& arg, char letter) {
  return arg.size() == 2 && (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == letter - 'a' + 'A');
}

// mbstowcs decodes by the current LC_CTYPE, hence the locale call first. UTF-8 never yields more
// wide characters than bytes, so size() + 1 leaves room for the terminator. Text that does not
// decode returns -1 and is widened one byte at a time instead.
std::wstring Widen(const std::string& text) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  std::vector<wchar_t> wide(text.size() + 1);
  const size_t n = std::mbstowcs(wide.data(), text.c_str(), wide.size());
  return n == static_cast<size_t>(-1) ? std::wstring(text.begin(), text.end()) : std::wstring(wide.data(), n);
}

// dlsym returns untyped pointers, so nothing checks these signatures against the library's
// exports; they must be kept equal by hand.
typedef HRESULT (*EntryPoint)();
typedef HRESULT (*InstallEntryPoint)(BOOL, LPCWSTR);

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false, silent = false, install = false, noRegister = false;
  std::string library, commandLine;
  bool hasCommandLine = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (IsOption(arg, 'u')) unregister = true;
    else if (IsOption(arg, 's')) silent = true;
    else if (IsOption(arg, 'n')) noRegister = true;
    else if (IsOption(arg, 'i')) install = true;
    else if (arg.size() > 3 && (arg[0] == '/' || arg[0] == '-') && (arg[1] == 'i' || arg[1] == 'I') && arg[2] == ':') {
      install = true;
      // Kept apart from the text so that plain /i passes a null command line to DllInstall, while
      // /i:user passes "user".
      hasCommandLine = true;
      commandLine = arg.substr(3);
    }
    else if (library.empty() && !arg.empty()) library = arg;
    else {
      std::fprintf(stderr, "mcregsvr: unknown argument \"%s\"\n", arg.c_str());
      return 1;
    }
  }
  // /n without /i would leave no entry point to call, so it counts as a usage error.
  if (library.empty() || (noRegister && !install)) {
    std::fprintf(stderr, "usage: mcregsvr [/u] [/s] [/n] [/i[:cmdline]] <library>\n");
    return 1;
  }
  // The library registers the path it was loaded from: load it by its absolute path.
  char resolved[PATH_MAX];
  // If the path cannot be resolved, the name goes to dlopen as typed, which lets a bare library
  // name be found on the loader's search path.
  const std::string path = realpath(library.c_str(), resolved) ? std::string(resolved) : library;
  // RTLD_NOW resolves all functions here, so an unresolved one fails the load instead of stopping
  // a registration halfway.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "mcregsvr: cannot load \"%s\": %s\n", path.c_str(), dlerror());
    return 3;
  }
  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, entryName));
  auto installEntry = reinterpret_cast<InstallEntryPoint>(dlsym(handle, "DllInstall"));
  // Both entry points are checked before either is called, so a missing DllInstall cannot leave a
  // server registered but not installed.
  const char* missing = (!noRegister && !entry) ? entryName : (install && !installEntry) ? "DllInstall" : nullptr;
  if (missing) {
    std::fprintf(stderr, "mcregsvr: \"%s\" has no entry point %s\n", path.c_str(), missing);
    dlclose(handle);
    return 4;
  }
  // installArgument points into this string, so it must live until the last DllInstall call.
  const std::wstring wideCommandLine = Widen(commandLine);
  const wchar_t* installArgument = hasCommandLine ? wideCommandLine.c_str() : nullptr;
  CoInitialize(nullptr);
  HRESULT hr = S_OK;
  const char* failed = nullptr;
  // Unregistering runs in the reverse order of registering: DllInstall(FALSE) comes first, then
  // DllUnregisterServer. The first failure sets failed, which skips the remaining steps and keeps
  // its hr for the message.
  if (unregister && install) {
    hr = installEntry(FALSE, installArgument);
    if (FAILED(hr)) failed = "DllInstall";
  }
  if (!failed && !noRegister) {
    hr = entry();
    if (FAILED(hr)) failed = entryName;
  }
  if (!failed && !unregister && install) {
    hr = installEntry(TRUE, installArgument);
    if (FAILED(hr)) failed = "DllInstall";
  }
  CoUninitialize();
  dlclose(handle);
  if (failed) {
    std::fprintf(stderr, "mcregsvr: %s in \"%s\" failed: 0x%08X\n", failed, path.c_str(), static_cast<unsigned>(hr));
    return 5;
  }
  if (!silent) {
    const char* done = install ? "DllInstall" : entryName;
    std::printf("%s in \"%s\" succeeded: 0x%08X\n", done, path.c_str(), static_cast<unsigned>(hr));
  }
  return 0;
}
