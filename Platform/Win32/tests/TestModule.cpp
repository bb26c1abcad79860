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

// The entry routine counts its calls per reason into a block the program hands over by environment.
#include <Win32/DllEntry.h>

#include <cstdlib>

namespace {

BOOL WINAPI TestDllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  const char* block = getenv("MC_TEST_DLL_ENTRY_LOG");
  if (!block) return TRUE;
  auto* log = reinterpret_cast<INT_PTR*>(strtoull(block, nullptr, 16));
  if (reason <= DLL_PROCESS_ATTACH) {
    ++log[reason];
    log[2] = reinterpret_cast<INT_PTR>(instance);
  }
  return TRUE;
}

}  // namespace

MC_DLL_ENTRY(TestDllMain)
