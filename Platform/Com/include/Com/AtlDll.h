// ATL-like in-process server module: the object map of creatable classes and the server entry points.
#pragma once

#include "AtlCom.h"

// One creatable class of the binary.
struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
  _ATL_CREATORFUNC* pfnGetClassObject;
  _ATL_CREATORFUNC* pfnCreateInstance;
  _ATL_OBJMAP_ENTRY* pNext;
};

// The object map of this binary, in the order the entries were added.
MC_ATL_MODULE_LOCAL bool AtlAddObjectEntry(_ATL_OBJMAP_ENTRY* entry);
MC_ATL_MODULE_LOCAL _ATL_OBJMAP_ENTRY* AtlObjectMapFirst();

#define OBJECT_ENTRY_AUTO(clsid, class)                                                            \
  static _ATL_OBJMAP_ENTRY _atlObjMap_##class = {&(clsid), &class ::UpdateRegistry,                 \
                                                 &class ::_ClassFactoryCreatorClass::CreateInstance, \
                                                 &class ::_CreatorClass::CreateInstance, nullptr};   \
  static const bool _atlObjMapAdded_##class = AtlAddObjectEntry(&_atlObjMap_##class)

#define DECLARE_NO_REGISTRY() \
  static HRESULT WINAPI UpdateRegistry(BOOL) { return S_OK; }
#define DECLARE_REGISTRY_RESOURCEID(x)                                                   \
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {                                 \
    return _pAtlModule ? _pAtlModule->UpdateRegistryFromResource(x, bRegister) : E_UNEXPECTED; \
  }
// The class's registry script given as text.
#define DECLARE_REGISTRY_SCRIPT(script)                                                  \
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {                                 \
    return _pAtlModule ? _pAtlModule->UpdateRegistryFromScript(script, bRegister) : E_UNEXPECTED; \
  }
// In the module class: the AppID script (with %APPID%) run before the classes are registered.
#define DECLARE_REGISTRY_APPID_RESOURCEID(resid, appid)                                   \
  static LPCOLESTR GetAppId() { return appid; }                                          \
  static HRESULT WINAPI UpdateRegistryAppId(BOOL bRegister) {                            \
    _ATL_REGMAP_ENTRY entries[] = {{L"APPID", GetAppId()}, {nullptr, nullptr}};           \
    return _pAtlModule ? _pAtlModule->UpdateRegistryFromResource(resid, bRegister, entries) : E_UNEXPECTED; \
  }
#define DECLARE_LIBID(libid) \
  static const GUID& GetLibId() { return libid; }
// In the module class: the type library registered with the classes, in place of a TYPELIB resource.
// Registering writes TypeLib\{libid}\<version> = help string with 0\win32 = the module's path,
// FLAGS = "0" and HELPDIR = the module's folder; unregistering removes TypeLib\{libid}.
#define DECLARE_TYPELIB(libidText, versionText, helpString)                          \
  static HRESULT WINAPI UpdateRegistryTypeLib(BOOL bRegister) {                      \
    return AtlUpdateTypeLibRegistry(libidText, versionText, helpString, bRegister); \
  }

MC_ATL_MODULE_LOCAL HRESULT AtlUpdateTypeLibRegistry(LPCOLESTR libid, LPCOLESTR version, LPCOLESTR helpString,
                                                     BOOL bRegister);

template <class T>
class CAtlModuleT : public CAtlModule {
 public:
  static HRESULT WINAPI UpdateRegistryAppId(BOOL) { return S_OK; }
  static HRESULT WINAPI UpdateRegistryTypeLib(BOOL) { return S_OK; }
};

// The module of an in-process server: DllGetClassObject, DllCanUnloadNow and registration from the object map.
template <class T>
class CAtlDllModuleT : public CAtlModuleT<T> {
 public:
  HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (_ATL_OBJMAP_ENTRY* entry = AtlObjectMapFirst(); entry; entry = entry->pNext)
      if (*entry->pclsid == rclsid)
        return entry->pfnGetClassObject(reinterpret_cast<void*>(entry->pfnCreateInstance), riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  // The AppID script first, then every class, then the type library; stops at the first failure.
  HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE) {
    HRESULT hr = T::UpdateRegistryAppId(TRUE);
    for (_ATL_OBJMAP_ENTRY* entry = AtlObjectMapFirst(); SUCCEEDED(hr) && entry; entry = entry->pNext)
      hr = entry->pfnUpdateRegistry(TRUE);
    if (SUCCEEDED(hr) && bRegTypeLib) hr = T::UpdateRegistryTypeLib(TRUE);
    return hr;
  }
  // Every class, then the type library, then the AppID script.
  HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE) {
    HRESULT hr = S_OK;
    for (_ATL_OBJMAP_ENTRY* entry = AtlObjectMapFirst(); SUCCEEDED(hr) && entry; entry = entry->pNext)
      hr = entry->pfnUpdateRegistry(FALSE);
    if (SUCCEEDED(hr) && bUnRegTypeLib) hr = T::UpdateRegistryTypeLib(FALSE);
    if (SUCCEEDED(hr)) hr = T::UpdateRegistryAppId(FALSE);
    return hr;
  }
};
