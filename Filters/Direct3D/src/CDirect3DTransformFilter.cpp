/*
 * Gives a transform filter Direct3D pins and a device provider, so that a subclass deals with
 * surfaces only. GetPin makes the pins, whose own allocators work over m_provider; Transform then
 * takes each pair of samples through the shared surface step to TransformSurface.
 */
#include "Direct3D/CDirect3DTransformFilter.h"

#include <Direct3D9/d3dx9.h>
#include <DirectShow/AmVideo.h>
#include <MediaRuntime/CDirect3DMediaSample.h>
#include <MediaRuntime/Direct3DFormats.h>

#include <cstdlib>
#include <new>

#include "Direct3D/CDirect3DTransformPins.h"
#include "SurfaceTransform.h"

CDirect3DTransformFilter::CDirect3DTransformFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr)
    : CTransformFilter(name, outer, clsid), m_provider(GetOwner(), phr) {}

CDirect3DTransformFilter::~CDirect3DTransformFilter() = default;

STDMETHODIMP CDirect3DTransformFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  HRESULT hr = CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
  if (hr != E_NOINTERFACE) return hr;
  return m_provider.QueryProvider(riid, ppv);
}

// Makes both pins on the first request. If the output pin cannot be allocated the input pin goes
// too, so m_pInput being set means that both exist.
CBasePin* CDirect3DTransformFilter::GetPin(int n) {
  if (!m_pInput) {
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CDirect3DInputPin(this, this, &hr, L"XForm In");
    if (!m_pInput) return nullptr;
    m_pOutput = new (std::nothrow) CDirect3DOutputPin(this, this, &hr, L"XForm Out");
    if (!m_pOutput) {
      delete m_pInput;
      m_pInput = nullptr;
      return nullptr;
    }
  }
  return CTransformFilter::GetPin(n);
}

HRESULT CDirect3DTransformFilter::TransformSurface(IDirect3DSurface9*, IDirect3DSurface9*) { return S_OK; }

// The lambda calls the virtual TransformSurface, so a subclass's override receives the surfaces,
// and its result decides the result here.
HRESULT CDirect3DTransformFilter::Transform(IMediaSample* in, IMediaSample* out) {
  return Direct3DFilters::TransformSamples(&m_provider, m_pInput->CurrentMediaType(), in, out,
                                           [this](IDirect3DSurface9* i, IDirect3DSurface9* o) { return TransformSurface(i, o); });
}
