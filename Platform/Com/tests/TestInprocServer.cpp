// An in-process server for the tests: one counter class, registered under its own path.
#include <Com/Atl.h>
#include <Com/Stream.h>
#include <Registry/Registry.h>

#include "TestInterfaces.h"

#include <string>

#define MC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class CTestServerModule : public CAtlDllModuleT<CTestServerModule> {
 public:
  DECLARE_REGISTRY_APPID_RESOURCEID(101, L"{6E1A2F40-3C55-4B8E-9D21-7A0B5C3E1F20}")
};
CTestServerModule gModule;

ATL_REGISTRY_RESOURCE(101, L"HKCR { NoRemove AppID { '%APPID%' = s 'McTestServer' } }");
ATL_REGISTRY_RESOURCE(102,
                      L"HKCR\n"
                      L"{\n"
                      L"  NoRemove CLSID\n"
                      L"  {\n"
                      L"    ForceRemove {6E1A2F40-3C55-4B8E-9D21-7A0B5C3E1F10} = s 'Mattecraft Test Counter'\n"
                      L"    {\n"
                      L"      InprocServer32 = s '%MODULE%'\n"
                      L"      {\n"
                      L"        val ThreadingModel = s 'Both'\n"
                      L"      }\n"
                      L"    }\n"
                      L"  }\n"
                      L"}\n");

class CTestCounter : public ITestCounter,
                     public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CTestCounter, &CLSID_McTestCounter> {
 public:
  DECLARE_REGISTRY_RESOURCEID(102)
  DECLARE_NOT_AGGREGATABLE(CTestCounter)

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

OBJECT_ENTRY_AUTO(CLSID_McTestCounter, CTestCounter);

// A class object of the library registered in the program's table; it holds no module lock.
class StaticFactory final : public IClassFactory {
 public:
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return 2; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** ppv) override {
    return CTestCounter::_CreatorClass::CreateInstance(outer, iid, ppv);
  }
  STDMETHOD(LockServer)(BOOL) override { return S_OK; }
};
StaticFactory gStaticFactory;

}  // namespace

MC_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
  return gModule.DllGetClassObject(clsid, iid, ppv);
}

MC_EXPORT HRESULT DllCanUnloadNow() { return gModule.DllCanUnloadNow(); }

MC_EXPORT HRESULT DllRegisterServer() { return gModule.DllRegisterServer(); }

MC_EXPORT HRESULT DllUnregisterServer() { return gModule.DllUnregisterServer(); }

// Registers for the user only (HKCU\Software\Classes), as "regsvr32 /i:user" would.
MC_EXPORT HRESULT DllInstall(BOOL install, LPCWSTR cmdLine) {
  if (cmdLine && std::wstring(cmdLine) == L"user") AtlSetPerUserRegistration(true);
  return install ? gModule.DllRegisterServer() : gModule.DllUnregisterServer();
}

// Creates an object from inside the server: the program's apartment and class objects apply.
MC_EXPORT HRESULT McTestServerCreate(REFCLSID clsid, REFIID iid, void** ppv) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, ppv);
}

// Registers the library's static class object under the class id.
MC_EXPORT HRESULT McTestServerRegisterClass(REFCLSID clsid, DWORD* cookie) {
  return CoRegisterClassObject(clsid, &gStaticFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie);
}

// A block allocated inside the server, to be sized and freed by the program.
MC_EXPORT HGLOBAL McTestServerGlobalAlloc(SIZE_T size) { return GlobalAlloc(GMEM_MOVEABLE, size); }
