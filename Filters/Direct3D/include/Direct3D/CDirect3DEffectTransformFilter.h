// A video transform that runs every picture through an effect presenter: the picture goes into the
// presenter's input texture, its render thread draws it, and the drawn target becomes the output.
#pragma once

#include <DirectShow/BaseClasses/CTransformFilter.h>

#include "Direct3D/CDirect3DEffectPresenter.h"
#include "Direct3D/CDirect3DTransformSite.h"

class CDirect3DEffectTransformFilter : public CTransformFilter, public CDirect3DTransformSite {
 public:
  // frameRate: how often the presenter redraws, frames a second.
  CDirect3DEffectTransformFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr, double frameRate = 50.0);
  ~CDirect3DEffectTransformFilter() override;

  // The transform filter's interfaces first, then the presenter's device provider.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  CBasePin* GetPin(int n) override;
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
  // Starts the presenter on its device when leaving the stopped state.
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

  // Hands the input to the presenter and reads back what it drew.
  virtual HRESULT TransformSurface(IDirect3DSurface9* in, IDirect3DSurface9* out);

  CDirect3DProvider* Provider() override { return &m_presenter; }
  void SetUsingDownstreamAllocator(BOOL on) override { m_downstreamAllocator = on; }
  BOOL UsingDownstreamAllocator() const override { return m_downstreamAllocator; }
  CDirect3DEffectPresenter* Presenter() { return &m_presenter; }

 protected:
  CDirect3DEffectPresenter m_presenter;
  BOOL m_downstreamAllocator = FALSE;
  BOOL m_rendererAllocatorAllowed = FALSE;
};
