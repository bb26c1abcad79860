// The DirectShow allocator whose samples are Direct3D surfaces of a provider's device, sized and
// formatted from the connection's media type.
#pragma once

#include <DirectShow/BaseClasses/CBaseAllocator.h>

#include "CDirect3DMediaSample.h"
#include "IDirect3DProvider.h"

// {438232F1-3D72-4A3B-8ECA-397A6DA13939}
MC_INTERFACE_IID(IImageAllocator, 0x438232F1, 0x3D72, 0x4A3B, 0x8E, 0xCA, 0x39, 0x7A, 0x6D, 0xA1, 0x39, 0x39);
struct IImageAllocator : public IUnknown {
  // Video of RGB565, RGB24, RGB32, ARGB32, YUY2, UYVY, YV12 or NV12 with a format block; null clears.
  STDMETHOD(SetMediaType)(AM_MEDIA_TYPE* pmt) = 0;
  // A new copy for the caller (DeleteMediaType), or null when none is stored.
  STDMETHOD(GetMediaType)(AM_MEDIA_TYPE** ppmt) = 0;
};

// {0AAD36D6-60E5-4765-9657-A5A42392A692}
MC_INTERFACE_IID(IDirect3DAllocator, 0x0AAD36D6, 0x60E5, 0x4765, 0x96, 0x57, 0xA5, 0xA4, 0x23, 0x92, 0xA6, 0x92);
struct IDirect3DAllocator : public IImageAllocator {
  STDMETHOD(SetProvider)(IDirect3DProvider* pProvider) = 0;
};

class CDirect3DAllocator : public CBaseAllocator, public IDirect3DAllocator {
 public:
  CDirect3DAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);
  ~CDirect3DAllocator() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;

  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppmt) override;
  STDMETHODIMP SetProvider(IDirect3DProvider* pProvider) override;

 protected:
  HRESULT Alloc() override;
  void Free() override;

 private:
  AM_MEDIA_TYPE* m_mediaType;
  IDirect3DProvider* m_provider;
};

// A new allocator's IMemAllocator.
HRESULT CreateDirect3DAllocator(IMemAllocator** ppAllocator);
