// The entry routine of a shared library (DllMain): called with DLL_PROCESS_ATTACH while the library is
// loaded, before LoadLibrary or dlopen returns, and with DLL_PROCESS_DETACH when it is unloaded or the
// process ends. The instance passed is the library's HMODULE.
//
//   BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) { ... }
//   MC_DLL_ENTRY(DllMain)
//
// One MC_DLL_ENTRY per library, in the file that holds the routine. The routine runs among the
// library's dynamic initialisers: it may use constant-initialised data (tables of pointers, plain
// globals) but not objects with constructors in other files.
#pragma once

#include "ModuleApi.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

typedef BOOL(WINAPI* PDLL_ENTRY_ROUTINE)(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace mc::win32 {

// Runs an entry routine on construction (attach) and destruction (detach).
class DllEntryCaller {
 public:
  explicit DllEntryCaller(PDLL_ENTRY_ROUTINE entry) : m_entry(entry) {
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(entry), &m_module);
    m_entry(m_module, DLL_PROCESS_ATTACH, nullptr);
  }
  ~DllEntryCaller() { m_entry(m_module, DLL_PROCESS_DETACH, nullptr); }
  DllEntryCaller(const DllEntryCaller&) = delete;
  DllEntryCaller& operator=(const DllEntryCaller&) = delete;

 private:
  PDLL_ENTRY_ROUTINE m_entry;
  HMODULE m_module = nullptr;
};

}  // namespace mc::win32

#define MC_DLL_ENTRY(entry) \
  static ::mc::win32::DllEntryCaller g_mcDllEntryCaller(entry);
