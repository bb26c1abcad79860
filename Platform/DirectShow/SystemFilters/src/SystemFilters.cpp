// Entry points of the system filter library.
#include <SystemFilters/SystemFilterTable.h>

#define MC_EXPORT extern "C" __attribute__((visibility("default")))

MC_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return McDllGetClassObject(sysfilters::Templates(), sysfilters::TemplateCount(), rclsid, riid, ppv);
}

MC_EXPORT HRESULT DllCanUnloadNow() { return McDllCanUnloadNow(); }

MC_EXPORT HRESULT DllRegisterServer() {
  // The address of a function in this library tells McModulePathOf which module to look up, so the
  // path registered is the library's own.
  return sysfilters::RegisterSystemFilters(
      true, McModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)).c_str());
}

MC_EXPORT HRESULT DllUnregisterServer() {
  // Passes the same address as registration, so both derive the same path and only the flag
  // differs.
  return sysfilters::RegisterSystemFilters(
      false, McModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)).c_str());
}
