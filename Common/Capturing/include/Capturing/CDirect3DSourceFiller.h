// The default surface filler: a COM object that answers IDirect3DSurfaceFiller and fills nothing.
#pragma once

#include <DirectShow/BaseClasses/CUnknown.h>
#include <Sources/SourceInterfaces.h>

class CDirect3DSourceFiller : public CUnknown, public IDirect3DSurfaceFiller {
 public:
  CDirect3DSourceFiller();
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP FillSurface(IDirect3DSurface9* surface) override;
};
