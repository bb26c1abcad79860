// Base of live video sources whose samples are surfaces of the filter's own Direct3D provider.
#pragma once

#include <Framework/CBasePushSourceFilter.h>
#include <MediaRuntime/CDirect3DProvider.h>

class CDirect3DSourcePin : public CBaseSourcePin {
 public:
  CDirect3DSourcePin(LPCTSTR objectName, HRESULT* phr, CBasePushSourceFilter* filter, LPCWSTR name, int pinId);
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
};

class CDirect3DSourceFilter : public CBasePushSourceFilter, public CDirect3DProvider {
 public:
  CDirect3DSourceFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr);
  ~CDirect3DSourceFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CreatePins() override;
  HRESULT FillBuffer(CBaseSourcePin* pin, IMediaSample* sample) override;
  CBaseSourcePin* CreatePin(LPCWSTR name, int pinId, HRESULT* phr) override;
  HRESULT DecideBufferSize(CBaseSourcePin* pin, IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

  // Draws or copies the next picture into the sample's surface, top row first (the fill turns the
  // rows bottom-up for an RGB type of positive height); S_FALSE ends the stream.
  virtual HRESULT FillSurface(IDirect3DSurface9* surface) = 0;
};
