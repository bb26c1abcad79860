/*
 * Base object for surface fillers: it exposes IDirect3DSurfaceFiller, and its FillSurface only
 * reports E_NOTIMPL, leaving the drawing to an override.
 */
#include <Capturing/CDirect3DSourceFiller.h>

CDirect3DSourceFiller::CDirect3DSourceFiller() : CUnknown(L"Surface filler", nullptr) {}

STDMETHODIMP CDirect3DSourceFiller::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IDirect3DSurfaceFiller) return GetInterface(static_cast<IDirect3DSurfaceFiller*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CDirect3DSourceFiller::FillSurface(IDirect3DSurface9*) { return E_NOTIMPL; }
