// A stand-alone, reference-counted provider: the base of the renderer's provider object.
#pragma once

#include <DirectShow/BaseClasses/CUnknown.h>

#include "CDirect3DProvider.h"

class CDirect3DProviderBase : public CUnknown, public CDirect3DProvider {
 public:
  CDirect3DProviderBase(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);

  // The provider's interfaces first, then CUnknown's.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
};
