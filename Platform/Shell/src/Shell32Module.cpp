// The module programs load as "shell32.dll": its version and the taskbar list class, registered as an
// in-process server (mcregsvr libshell32.so).
#include <Com/Atl.h>
#include <Shell/ShlwApi.h>

#include "CTaskbarList.h"

// C linkage keeps the names unmangled, so a loader can find them by name, and default visibility
// exports them even when the library is built with hidden symbols.
#define MC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class CShell32Module : public CAtlDllModuleT<CShell32Module> {};
CShell32Module gModule;

ATL_REGISTRY_RESOURCE(201,
                      L"HKCR\n"
                      L"{\n"
                      L"  NoRemove CLSID\n"
                      L"  {\n"
                      L"    ForceRemove {56FDF344-FD6D-11d0-958A-006097C9A090} = s 'Task Bar Communication'\n"
                      L"    {\n"
                      L"      InprocServer32 = s '%MODULE%'\n"
                      L"      {\n"
                      L"        val ThreadingModel = s 'Apartment'\n"
                      L"      }\n"
                      L"    }\n"
                      L"  }\n"
                      L"}\n");

}  // namespace

// Puts the class in the module's object map, which the forwarding functions below rely on to
// create and register it.
OBJECT_ENTRY_AUTO(CLSID_TaskbarList, CTaskbarList);

// Version 6.0 of the shell library: the folder browser takes BFFM_SETEXPANDED.
MC_EXPORT HRESULT DllGetVersion(DLLVERSIONINFO* info) {
  if (!info) return E_INVALIDARG;
  // The caller tells by cbSize which of the two structures it allocated; for another size nothing
  // is written.
  if (info->cbSize != sizeof(DLLVERSIONINFO) && info->cbSize != sizeof(DLLVERSIONINFO2)) return E_INVALIDARG;
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 0;
  info->dwBuildNumber = 0;
  info->dwPlatformID = DLLVER_PLATFORM_NT;
  // Only the larger structure has these fields. Writing them for a caller with a plain
  // DLLVERSIONINFO would run past its memory.
  if (info->cbSize == sizeof(DLLVERSIONINFO2)) {
    auto* info2 = reinterpret_cast<DLLVERSIONINFO2*>(info);
    info2->dwFlags = 0;
    info2->ullVersion = MAKEDLLVERULL(6, 0, 0, 0);
  }
  return S_OK;
}

MC_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
  return gModule.DllGetClassObject(clsid, iid, ppv);
}

MC_EXPORT HRESULT DllCanUnloadNow() { return gModule.DllCanUnloadNow(); }

// FALSE leaves type library registration out.
MC_EXPORT HRESULT DllRegisterServer() { return gModule.DllRegisterServer(FALSE); }

MC_EXPORT HRESULT DllUnregisterServer() { return gModule.DllUnregisterServer(FALSE); }
