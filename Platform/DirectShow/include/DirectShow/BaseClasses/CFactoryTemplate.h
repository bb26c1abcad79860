// The factory table of a filter library, its class factory, and the library entry points.
#pragma once

#include "CUnknown.h"

#include <string>

typedef CUnknown*(WINAPI* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
typedef void(WINAPI* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

// Setup records of a filter: what the registrar hands to the filter mapper.
typedef REGPINTYPES AMOVIESETUP_MEDIATYPE, *PAMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN, *PAMOVIESETUP_PIN;
typedef struct _AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const WCHAR* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
} AMOVIESETUP_FILTER, *PAMOVIESETUP_FILTER;

class CFactoryTemplate {
 public:
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
  CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

// The class factory bound to one table entry.
class CClassFactory : public IClassFactory, public CBaseObject {
 public:
  explicit CClassFactory(const CFactoryTemplate* pTemplate);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** pv) override;
  STDMETHODIMP LockServer(BOOL fLock) override;

  // TRUE while any lock is held.
  static BOOL IsLocked();

 private:
  const CFactoryTemplate* m_pTemplate;
  volatile LONG m_cRef = 0;
};

// What a filter library's exports forward to, for a given table.
HRESULT McDllGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID rClsID, REFIID riid, void** pv);
HRESULT McDllCanUnloadNow();
// Registers (or removes) every entry: the COM keys under HKEY_CLASSES_ROOT\CLSID and, for entries with
// setup data, the filter mapper's entries in the default filter category. modulePath is the library file.
HRESULT AMovieDllRegisterServer2(BOOL bRegister, const CFactoryTemplate* templates, int count, LPCWSTR modulePath);
// Calls the entries' init routines on load (TRUE) and unload (FALSE).
void McDllInitClasses(const CFactoryTemplate* templates, int count, BOOL bLoading);
// The base classes' part of a library's entry routine (DllEntryPoint over the given table): the init
// routines on process attach and detach; TRUE.
BOOL McDllEntryPoint(const CFactoryTemplate* templates, int count, HINSTANCE instance, ULONG reason, LPVOID reserved);

// Defines the exports of a filter library from its table (g_Templates / g_cTemplates style).
#define MC_FILTER_LIBRARY_EXPORTS(templates, count)                                                       \
  extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID c, REFIID i, void** p) { \
    return McDllGetClassObject(templates, count, c, i, p);                                                \
  }                                                                                                       \
  extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return McDllCanUnloadNow(); } \
  extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {                         \
    return AMovieDllRegisterServer2(TRUE, templates, count, McModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)).c_str()); \
  }                                                                                                       \
  extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {                       \
    return AMovieDllRegisterServer2(FALSE, templates, count, McModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)).c_str()); \
  }

// The path of the shared library (or program) that holds the given address.
std::wstring McModulePathOf(const void* address);
