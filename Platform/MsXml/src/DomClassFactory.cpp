/*
 * Lets COM create DOM documents: registration hands one static factory to the runtime, whose
 * CreateInstance passes each request on to CDomDocument::Create.
 */
#include "DomClassFactory.h"

#include "DomDocument.h"

#include <MsXml/MsXmlRegistration.h>


STDMETHODIMP CDomClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    // No AddRef here, because the factory's counts are constants.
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

HRESULT McMsXmlRegisterClasses(DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  static CDomClassFactory factory;
  // Registration needs COM on this thread; the runtime keeps class objects after CoUninitialize.
  HRESULT init = CoInitialize(nullptr);
  HRESULT hr = CoRegisterClassObject(CLSID_DOMDocument, &factory, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                     REGCLS_MULTIPLEUSE, cookie);
  // Only a successful CoInitialize is balanced. S_FALSE, for a thread already initialised, counts
  // as success and needs this too.
  if (SUCCEEDED(init)) CoUninitialize();
  return hr;
}
