// A video transform on Direct3D 9 surfaces: each sample's picture reaches TransformSurface as a
// surface of the filter's device, and the output is written into a surface too.
#pragma once

#include <DirectShow/BaseClasses/CTransformFilter.h>
#include <MediaRuntime/CDirect3DProvider.h>

#include "Direct3D/CDirect3DTransformSite.h"

class CDirect3DTransformFilter : public CTransformFilter, public CDirect3DTransformSite {
 public:
  CDirect3DTransformFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr);
  ~CDirect3DTransformFilter() override;

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  CBasePin* GetPin(int n) override;
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

  // The subclass's work; the base leaves the output as it is.
  virtual HRESULT TransformSurface(IDirect3DSurface9* in, IDirect3DSurface9* out);

  CDirect3DProvider* Provider() override { return &m_provider; }
  void SetUsingDownstreamAllocator(BOOL on) override { m_downstreamAllocator = on; }
  BOOL UsingDownstreamAllocator() const override { return m_downstreamAllocator; }

 protected:
  CDirect3DProvider m_provider;
  BOOL m_downstreamAllocator = FALSE;
  BOOL m_rendererAllocatorAllowed = FALSE;
};
