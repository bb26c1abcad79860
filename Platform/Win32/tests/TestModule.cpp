// A shared library for the module tests: exports a few functions and carries resources of its own.
#include <Win32/Windows.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int McTestAdd(int a, int b) { return a + b; }

// Signals an event whose handle the program created.
EXPORT BOOL McTestSetEvent(HANDLE event) { return SetEvent(event); }

EXPORT HMODULE McTestOwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&McTestOwnModule), &module);
  return module;
}
