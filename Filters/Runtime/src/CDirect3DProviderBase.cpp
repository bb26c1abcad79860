/*
 * Joins the Direct3D provider to a COM object that can be aggregated, with the provider's counting
 * delegated to that object's owner.
 */
#include <MediaRuntime/CDirect3DProviderBase.h>

CDirect3DProviderBase::CDirect3DProviderBase(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr)
    : CUnknown(name, outer, phr), CDirect3DProvider(GetOwner(), nullptr) {}

STDMETHODIMP CDirect3DProviderBase::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // QueryProvider would answer IUnknown with the provider, whose calls go back to the owner.
  if (riid == IID_IUnknown) return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  const HRESULT hr = QueryProvider(riid, ppv);
  if (SUCCEEDED(hr)) return hr;
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}
