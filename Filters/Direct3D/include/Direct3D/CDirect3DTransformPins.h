// Pins of the Direct3D transform filter: connections use Direct3D surface samples.
#pragma once

#include <DirectShow/BaseClasses/CTransformFilter.h>

#include "Direct3D/CDirect3DTransformSite.h"

class CDirect3DInputPin : public CTransformInputPin {
 public:
  CDirect3DInputPin(CTransformFilter* filter, CDirect3DTransformSite* site, HRESULT* phr, LPCWSTR name);

  // Offers a Direct3D allocator over the filter's device (the standard one when none can be made).
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  HRESULT CompleteConnect(IPin* pin) override;
  HRESULT BreakConnect() override;

 protected:
  CDirect3DTransformSite* m_site;
};

class CDirect3DOutputPin : public CTransformOutputPin {
 public:
  CDirect3DOutputPin(CTransformFilter* filter, CDirect3DTransformSite* site, HRESULT* phr, LPCWSTR name);

  // A downstream Direct3D allocator when offered, else one of our own over the filter's device.
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
  HRESULT CompleteConnect(IPin* pin) override;
  HRESULT BreakConnect() override;

 protected:
  CDirect3DTransformSite* m_site;
};
