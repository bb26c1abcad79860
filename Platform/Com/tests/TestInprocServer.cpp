// An in-process server for the tests: one counter class, registered under its own path.
#include <Com/Atl.h>
#include <Com/Stream.h>
#include <Registry/Registry.h>

#include "TestInterfaces.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

#define MC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class CTestServerModule : public CAtlModule {};
CTestServerModule gModule;

class CTestCounter : public ITestCounter,
                     public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CTestCounter, &CLSID_McTestCounter> {
 public:
  BEGIN_COM_MAP(CTestCounter)
  COM_INTERFACE_ENTRY(ITestCounter)
  END_COM_MAP()

  STDMETHOD(Increment)(LONG* value) override {
    if (!value) return E_POINTER;
    *value = __atomic_add_fetch(&count_, 1, __ATOMIC_ACQ_REL);
    return S_OK;
  }

 private:
  LONG count_ = 0;
};

std::wstring ClassKey() {
  wchar_t text[40];
  StringFromGUID2(CLSID_McTestCounter, text, 40);
  return std::wstring(L"CLSID\\") + text;
}

std::wstring Widen(const std::string& text) {
  std::wstring out;
  for (unsigned char c : text) out.push_back(c);  // the test build folder is ASCII
  return out;
}

LONG SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

MC_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_McTestCounter) return CLASS_E_CLASSNOTAVAILABLE;
  return CTestCounter::GetClassObject(iid, ppv);
}

MC_EXPORT HRESULT DllCanUnloadNow() { return gModule.DllCanUnloadNow(); }

MC_EXPORT HRESULT DllRegisterServer() {
  Dl_info info{};
  char resolved[PATH_MAX];
  if (!dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) || !info.dli_fname ||
      !realpath(info.dli_fname, resolved))
    return E_FAIL;
  HKEY classKey = nullptr, serverKey = nullptr;
  LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, ClassKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &classKey, nullptr);
  if (status == ERROR_SUCCESS) status = SetText(classKey, nullptr, L"Mattecraft Test Counter");
  if (status == ERROR_SUCCESS)
    status = RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &serverKey, nullptr);
  if (status == ERROR_SUCCESS) status = SetText(serverKey, nullptr, Widen(resolved));
  if (status == ERROR_SUCCESS) status = SetText(serverKey, L"ThreadingModel", L"Both");
  if (serverKey) RegCloseKey(serverKey);
  if (classKey) RegCloseKey(classKey);
  return HRESULT_FROM_WIN32(status);
}

MC_EXPORT HRESULT DllUnregisterServer() {
  LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey().c_str());
  return status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
}

// Creates an object from inside the server: the program's apartment and class objects apply.
MC_EXPORT HRESULT McTestServerCreate(REFCLSID clsid, REFIID iid, void** ppv) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, ppv);
}

// A block allocated inside the server, to be sized and freed by the program.
MC_EXPORT HGLOBAL McTestServerGlobalAlloc(SIZE_T size) { return GlobalAlloc(GMEM_MOVEABLE, size); }
