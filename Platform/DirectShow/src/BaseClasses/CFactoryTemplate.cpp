/*
 * Serves COM classes and DirectShow filters from a module's template table. A class lookup yields
 * a factory bound to one table entry, and the factory builds objects through that entry's creation
 * function. Registration walks the same table, writing class keys to the registry and filter
 * entries through the filter mapper. Server locks and live objects together decide whether the
 * module may unload.
 */
#include <DirectShow/BaseClasses/CFactoryTemplate.h>

#include <Registry/Registry.h>

#include "FilterMapper/CFilterMapper.h"
#include <dlfcn.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {
volatile LONG g_cLocks = 0;

// Converts by the current locale. Text invalid there is widened byte by byte, so byte 0xE9 becomes
// U+00E9; the unsigned cast keeps bytes above 0x7F from turning negative. Null gives an empty
// string.
std::wstring Widen(const char* text) {
  std::wstring out;
  if (!text) return out;
  size_t n = std::mbstowcs(nullptr, text, 0);
  if (n == static_cast<size_t>(-1)) {
    for (const char* p = text; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
    return out;
  }
  // The measured length excludes the terminator, so the second call fills exactly n characters.
  out.resize(n);
  std::mbstowcs(&out[0], text, n);
  return out;
}

HRESULT FromRegistry(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

std::wstring ClsidKey(REFCLSID clsid) {
  // A GUID in braces takes 38 characters plus the terminating null, so 40 is enough.
  WCHAR text[40];
  StringFromGUID2(clsid, text, 40);
  return std::wstring(L"CLSID\\") + text;
}

HRESULT SetString(HKEY key, LPCWSTR name, const std::wstring& value) {
  // The registry wants the size in bytes with the terminator counted: L"Both" is five characters
  // times sizeof(WCHAR).
  return FromRegistry(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))));
}

// Writes the class name, the module path and the threading model. The first failure skips the
// later writes, but keys already opened are still closed, and that failure is returned.
HRESULT RegisterComClass(const CFactoryTemplate& t, LPCWSTR modulePath) {
  HKEY hClass = nullptr;
  HRESULT hr = FromRegistry(RegCreateKeyExW(HKEY_CLASSES_ROOT, ClsidKey(*t.m_ClsID).c_str(), 0, nullptr, 0,
                                            KEY_WRITE, nullptr, &hClass, nullptr));
  if (FAILED(hr)) return hr;
  hr = SetString(hClass, nullptr, t.m_Name ? t.m_Name : L"");
  HKEY hServer = nullptr;
  if (SUCCEEDED(hr))
    hr = FromRegistry(RegCreateKeyExW(hClass, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &hServer, nullptr));
  if (SUCCEEDED(hr)) {
    hr = SetString(hServer, nullptr, modulePath);
    if (SUCCEEDED(hr)) hr = SetString(hServer, L"ThreadingModel", L"Both");
    RegCloseKey(hServer);
  }
  RegCloseKey(hClass);
  return hr;
}

}  // namespace

// Finds the loaded library that contains the address. An empty result means it was not found,
// which AMovieDllRegisterServer2 rejects as a path.
std::wstring McModulePathOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) && info.dli_fname) return Widen(info.dli_fname);
  return std::wstring();
}

CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate) : CBaseObject(L"Class factory"), m_pTemplate(pTemplate) {}

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return NOERROR;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CClassFactory::Release() {
  LONG lRef = InterlockedDecrement(&m_cRef);
  if (lRef == 0) delete this;
  return static_cast<ULONG>(lRef);
}

STDMETHODIMP CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** pv) {
  if (!pv) return E_POINTER;
  *pv = nullptr;
  // An aggregated object hands out its inner IUnknown only.
  if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
  HRESULT hr = NOERROR;
  CUnknown* pObj = m_pTemplate->CreateInstance(pUnkOuter, &hr);
  if (!pObj) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete pObj;
    return hr;
  }
  // This temporary reference guards the object during the query. If the interface is refused, the
  // release below destroys the object; if granted, the caller's reference keeps it alive.
  pObj->NonDelegatingAddRef();
  hr = pObj->NonDelegatingQueryInterface(riid, pv);
  pObj->NonDelegatingRelease();
  return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL fLock) {
  if (fLock) InterlockedIncrement(&g_cLocks);
  else InterlockedDecrement(&g_cLocks);
  return NOERROR;
}

BOOL CClassFactory::IsLocked() { return g_cLocks > 0; }

HRESULT McDllGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID rClsID, REFIID riid, void** pv) {
  if (!pv) return E_POINTER;
  *pv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
  for (int i = 0; i < count; i++) {
    if (!templates[i].IsClassID(rClsID)) continue;
    // The factory keeps a pointer into the table, so the table must outlive it.
    auto* pFactory = new (std::nothrow) CClassFactory(&templates[i]);
    if (!pFactory) return E_OUTOFMEMORY;
    pFactory->AddRef();
    *pv = static_cast<IClassFactory*>(pFactory);
    return NOERROR;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Both counts must be zero: a client may lock the server with no object alive, or hold objects
// without a lock.
HRESULT McDllCanUnloadNow() {
  if (CClassFactory::IsLocked() || CBaseObject::ObjectsActive() > 0) return S_FALSE;
  return S_OK;
}

void McDllInitClasses(const CFactoryTemplate* templates, int count, BOOL bLoading) {
  for (int i = 0; i < count; i++)
    if (templates[i].m_lpfnInit) templates[i].m_lpfnInit(bLoading, templates[i].m_ClsID);
}

BOOL McDllEntryPoint(const CFactoryTemplate* templates, int count, HINSTANCE, ULONG reason, LPVOID) {
  if (reason == 1) McDllInitClasses(templates, count, TRUE);       // process attach
  else if (reason == 0) McDllInitClasses(templates, count, FALSE); // process detach
  return TRUE;
}

// Registering writes the class keys before the filter entries; unregistering removes the filter
// entries first and the keys last. A non-empty module path is required either way.
HRESULT AMovieDllRegisterServer2(BOOL bRegister, const CFactoryTemplate* templates, int count, LPCWSTR modulePath) {
  if (!modulePath || !*modulePath) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  HRESULT hr = S_OK;
  if (bRegister) {
    for (int i = 0; i < count && SUCCEEDED(hr); i++) hr = RegisterComClass(templates[i], modulePath);
    if (FAILED(hr)) return hr;
  }

  HRESULT hrInit = CoInitialize(nullptr);
  IFilterMapper2* pMapper = nullptr;
  // The mapper of this layer, made directly: a library's own COM state may not know its class.
  hr = S_OK;
  auto* pMapperObject = new CFilterMapper(nullptr, &hr);
  // Holds the mapper during the query. After the matching release, pMapper carries the only
  // reference taken here, or the object is destroyed if the query failed.
  pMapperObject->NonDelegatingAddRef();
  if (SUCCEEDED(hr))
    hr = pMapperObject->NonDelegatingQueryInterface(IID_IFilterMapper2, reinterpret_cast<void**>(&pMapper));
  pMapperObject->NonDelegatingRelease();
  if (SUCCEEDED(hr)) {
    for (int i = 0; i < count && SUCCEEDED(hr); i++) {
      const AMOVIESETUP_FILTER* pSetup = templates[i].m_pAMovieSetup_Filter;
      if (!pSetup) continue;
      // Runs when registering too, so an existing entry is replaced. On a first registration there
      // is nothing to remove, and the not-found error counts as success.
      hr = pMapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *pSetup->clsID);
      if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) hr = S_OK;
      if (SUCCEEDED(hr) && bRegister) {
        REGFILTER2 rf2{};
        // Version 1 of REGFILTER2 describes its pins through cPins and rgPins, filled in below.
        rf2.dwVersion = 1;
        rf2.dwMerit = pSetup->dwMerit;
        rf2.cPins = pSetup->nPins;
        rf2.rgPins = pSetup->lpPin;
        hr = pMapper->RegisterFilter(*pSetup->clsID, pSetup->strName, nullptr, &CLSID_LegacyAmFilterCategory,
                                     nullptr, &rf2);
      }
    }
    pMapper->Release();
  }
  CoFreeUnusedLibraries();
  // Only a successful CoInitialize, S_FALSE included, may be balanced by CoUninitialize.
  if (SUCCEEDED(hrInit)) CoUninitialize();
  if (FAILED(hr)) return hr;

  if (!bRegister) {
    for (int i = 0; i < count; i++) {
      LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClsidKey(*templates[i].m_ClsID).c_str());
      // A key that is already missing is accepted, so unregistering twice succeeds.
      if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(status);
    }
  }
  return S_OK;
}
