// Creating objects by class: class objects of this process first, then registered in-process servers.
#include "Com/Com.h"

#include "ClassObjectTable.h"
#include "ComInternal.h"
#include "InprocServerCache.h"

#include <Registry/Registry.h>

#include <vector>

namespace {

// The library named by HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (environment references expanded).
HRESULT InprocServerPath(REFCLSID clsid, std::string& path) {
  // The braced text form of a GUID takes 38 characters and a terminator, so 40 suffice.
  wchar_t clsidText[40];
  StringFromGUID2(clsid, clsidText, 40);
  const std::wstring key = std::wstring(L"CLSID\\") + clsidText + L"\\InprocServer32";
  DWORD size = 0;
  // A null buffer asks only for the size in bytes.
  LONG status = RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size);
  std::vector<wchar_t> buffer;
  // The value can grow between the two calls. ERROR_MORE_DATA then brings the new size, and the
  // loop tries again with a larger buffer; any other error ends it.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    // One character more than reported, so the buffer is never empty when its data is passed on.
    buffer.resize(size / sizeof(wchar_t) + 1);
    size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    status = RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buffer.data(), &size);
    if (status == ERROR_SUCCESS) break;
  }
  // An empty value names no library, so it counts as an unregistered class.
  if (status != ERROR_SUCCESS || buffer.empty() || buffer[0] == 0) return REGDB_E_CLASSNOTREG;
  path = mc::com::WideToUtf8(buffer.data());
  return S_OK;
}

}  // namespace

extern "C" {

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD clsContext, LPVOID, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!mc::com::ThreadInitialized()) return CO_E_NOTINITIALIZED;

  // Runs before the context is checked for in-process bits, so a local registration can serve any
  // context it was registered for. If it lacks the requested interface, that error is returned and
  // the registry is not tried.
  if (IUnknown* object = mc::com::ClassObjectTable::Instance().Find(rclsid, clsContext)) {
    HRESULT hr = object->QueryInterface(riid, ppv);
    // Gives back the reference added by Find; a successful query holds its own.
    object->Release();
    return hr;
  }
  if (!(clsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  std::string path;
  HRESULT hr = InprocServerPath(rclsid, path);
  if (FAILED(hr)) return hr;
  return mc::com::InprocServerCache::Instance().GetClassObject(path, rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD clsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object must first be asked for IUnknown, since the outer object needs the inner
  // one's own IUnknown to control its lifetime.
  if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  // The check for an initialised thread happens in this call too.
  HRESULT hr = CoGetClassObject(rclsid, clsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  // The factory is needed only for the creation, so its reference goes back whether that succeeded
  // or not.
  factory->Release();
  // Callers can rely on null after a failure, even if the factory left something behind.
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD clsContext, DWORD flags, LPDWORD cookie) {
  if (cookie) *cookie = 0;
  if (!mc::com::ThreadInitialized()) return CO_E_NOTINITIALIZED;
  // A null cookie or object is turned down by Register, since without a cookie the entry could not
  // be revoked.
  return mc::com::ClassObjectTable::Instance().Register(rclsid, pUnk, clsContext, flags, cookie);
}

HRESULT CoRevokeClassObject(DWORD cookie) { return mc::com::ClassObjectTable::Instance().Revoke(cookie); }

void CoFreeUnusedLibraries() { mc::com::InprocServerCache::Instance().FreeUnused(); }

}  // extern "C"
