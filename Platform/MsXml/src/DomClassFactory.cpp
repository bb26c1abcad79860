#include "DomClassFactory.h"

#include "DomDocument.h"

#include <MsXml/MsXmlRegistration.h>

#include <mutex>

STDMETHODIMP CDomClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CDomClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return CDomDocument::Create(riid, ppv);
}

HRESULT McMsXmlRegisterClasses() {
  static HRESULT result = [] {
    static CDomClassFactory factory;
    // Registration needs COM on this thread; the runtime keeps class objects after CoUninitialize.
    HRESULT init = CoInitialize(nullptr);
    DWORD cookie = 0;
    HRESULT hr = CoRegisterClassObject(CLSID_DOMDocument, &factory, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                       REGCLS_MULTIPLEUSE, &cookie);
    if (SUCCEEDED(init)) CoUninitialize();
    return hr;
  }();
  return result;
}
