// Exports of MCShell, the in-process server of the thumbnail handler.
#include <Shell/ShlObj.h>
#include <Win32/Crt.h>
#include <Win32/LocaleApi.h>

#include "CMCShellModule.h"

#define MC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Registration runs with the system's default locale.
class SystemLocale {
 public:
  SystemLocale() : m_saved(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
  ~SystemLocale() { SetThreadLocale(m_saved); }

 private:
  LCID m_saved;
};

HRESULT Register() {
  SystemLocale locale;
  return _AtlModule.DllRegisterServer();
}

HRESULT Unregister() {
  SystemLocale locale;
  return _AtlModule.DllUnregisterServer();
}

void NotifyAssociationsChanged() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

}  // namespace

MC_EXPORT HRESULT DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }

MC_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

MC_EXPORT HRESULT DllRegisterServer() {
  HRESULT hr = Register();
  if (FAILED(hr)) return hr;
  NotifyAssociationsChanged();
  return S_OK;
}

MC_EXPORT HRESULT DllUnregisterServer() {
  HRESULT hr = Unregister();
  if (FAILED(hr)) return hr;
  NotifyAssociationsChanged();
  return S_OK;
}

// "user" as the command line (any letter case) registers for the user only. A failed install is
// rolled back.
MC_EXPORT HRESULT DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) {
  if (pszCmdLine && _wcsicmp(pszCmdLine, L"user") == 0) AtlSetPerUserRegistration(true);
  if (!bInstall) {
    HRESULT hr = Unregister();
    if (SUCCEEDED(hr)) NotifyAssociationsChanged();
    return hr;
  }
  HRESULT hr = Register();
  if (SUCCEEDED(hr)) {
    NotifyAssociationsChanged();
    return S_OK;
  }
  if (SUCCEEDED(Unregister())) NotifyAssociationsChanged();
  return hr;
}
