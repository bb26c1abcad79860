// mcregsvr [/u] [/s] <library>: registers (or with /u unregisters) an in-process server by calling
// its DllRegisterServer (DllUnregisterServer). Exit codes: 0 success, 1 usage, 3 the library does not
// load, 4 the entry point is missing, 5 the entry point failed.
#include <Com/Com.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace {

bool IsOption(const std::string& arg, char letter) {
  return arg.size() == 2 && (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == letter - 'a' + 'A');
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false, silent = false;
  std::string library;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (IsOption(arg, 'u')) unregister = true;
    else if (IsOption(arg, 's')) silent = true;
    else if (library.empty() && !arg.empty()) library = arg;
    else {
      std::fprintf(stderr, "mcregsvr: unknown argument \"%s\"\n", arg.c_str());
      return 1;
    }
  }
  if (library.empty()) {
    std::fprintf(stderr, "usage: mcregsvr [/u] [/s] <library>\n");
    return 1;
  }
  // The library registers the path it was loaded from: load it by its absolute path.
  char resolved[PATH_MAX];
  const std::string path = realpath(library.c_str(), resolved) ? std::string(resolved) : library;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "mcregsvr: cannot load \"%s\": %s\n", path.c_str(), dlerror());
    return 3;
  }
  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, entryName));
  if (!entry) {
    std::fprintf(stderr, "mcregsvr: \"%s\" has no entry point %s\n", path.c_str(), entryName);
    dlclose(handle);
    return 4;
  }
  CoInitialize(nullptr);
  const HRESULT hr = entry();
  CoUninitialize();
  dlclose(handle);
  if (FAILED(hr)) {
    std::fprintf(stderr, "mcregsvr: %s in \"%s\" failed: 0x%08X\n", entryName, path.c_str(), static_cast<unsigned>(hr));
    return 5;
  }
  if (!silent) std::printf("%s in \"%s\" succeeded: 0x%08X\n", entryName, path.c_str(), static_cast<unsigned>(hr));
  return 0;
}
