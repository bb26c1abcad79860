// Pins of the Direct3D transform filter: connections use Direct3D surface samples.
#pragma once

#include <DirectShow/BaseClasses/CTransformFilter.h>

class CDirect3DTransformFilter;

class CDirect3DInputPin : public CTransformInputPin {
 public:
  CDirect3DInputPin(CDirect3DTransformFilter* filter, HRESULT* phr, LPCWSTR name);

  // Offers a Direct3D allocator over the filter's device (the standard one when none can be made).
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  HRESULT CompleteConnect(IPin* pin) override;
  HRESULT BreakConnect() override;

 private:
  CDirect3DTransformFilter* m_d3dFilter;
};

class CDirect3DOutputPin : public CTransformOutputPin {
 public:
  CDirect3DOutputPin(CDirect3DTransformFilter* filter, HRESULT* phr, LPCWSTR name);

  // A downstream Direct3D allocator when offered, else one of our own over the filter's device.
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
  HRESULT CompleteConnect(IPin* pin) override;
  HRESULT BreakConnect() override;

 private:
  CDirect3DTransformFilter* m_d3dFilter;
};
