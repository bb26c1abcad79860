/*
 * A transform filter that sends each picture through a presenter's render thread. Transform turns
 * both samples into surfaces; TransformSurface stores the input, waits until the thread has drawn
 * it and copies the result out. Leaving the stopped state builds the presenter's resources and
 * starts the thread, and Stop ends it. The pins should be connected before that, since they supply
 * the sizes those resources are made with.
 */
#include "Direct3D/CDirect3DEffectTransformFilter.h"

#include <MediaRuntime/RuntimeLog.h>

#include <new>

#include "Direct3D/CDirect3DEffectPins.h"
#include "SurfaceTransform.h"

namespace {
// The least time a transformed picture waits for the render thread, as a pause when it does not run.
const DWORD kMinimumWaitMs = 5;
// Beyond two render periods, how long a picture waits for a busy render thread before the output
// is read as it is.
const DWORD kDrawSlackMs = 500;
}  // namespace

CDirect3DEffectTransformFilter::CDirect3DEffectTransformFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid,
                                                               HRESULT* phr, double frameRate)
    : CTransformFilter(name, outer, clsid), m_presenter(GetOwner(), frameRate, phr) {}

CDirect3DEffectTransformFilter::~CDirect3DEffectTransformFilter() { m_presenter.StopPresenter(); }

STDMETHODIMP CDirect3DEffectTransformFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  HRESULT hr = CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
  // Only an interface unknown to the base class is asked of the presenter; any other result is
  // final.
  if (hr != E_NOINTERFACE) return hr;
  return m_presenter.QueryProvider(riid, ppv);
}

// Both pins are made on the first request, or neither: if the second allocation fails the first
// pin is deleted, so a later call starts afresh.
CBasePin* CDirect3DEffectTransformFilter::GetPin(int n) {
  if (!m_pInput) {
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CDirect3DEffectInputPin(this, this, &m_presenter, &hr, L"XForm In");
    if (!m_pInput) return nullptr;
    m_pOutput = new (std::nothrow) CDirect3DEffectOutputPin(this, this, &m_presenter, &hr, L"XForm Out");
    if (!m_pOutput) {
      delete m_pInput;
      m_pInput = nullptr;
      return nullptr;
    }
  }
  return CTransformFilter::GetPin(n);
}

HRESULT CDirect3DEffectTransformFilter::Transform(IMediaSample* in, IMediaSample* out) {
  return Direct3DFilters::TransformSamples(&m_presenter, m_pInput->CurrentMediaType(), in, out,
                                           [this](IDirect3DSurface9* i, IDirect3DSurface9* o) { return TransformSurface(i, o); });
}

// Failures are logged but S_OK is returned, so streaming goes on; the output may then keep its old
// content or show an earlier picture.
HRESULT CDirect3DEffectTransformFilter::TransformSurface(IDirect3DSurface9* in, IDirect3DSurface9* out) {
  HRESULT hr = m_presenter.SetInputSurface(in);
  if (FAILED(hr)) MC_RUNTIME_LOG_WARNING("CDirect3DEffectTransformFilter::TransformSurface", "Input not taken", hr);
  if (SUCCEEDED(hr) && m_presenter.IsPresenterRunning()) {
    // The render thread draws the picture within a period or two; the output is read once it has.
    const double rate = m_presenter.GetFrameRate();
    // At 50 frames per second the period is 20 ms, and the wait lasts at most 5 + 40 + 500 = 545
    // ms.
    const DWORD period = rate > 0 ? static_cast<DWORD>(1000.0 / rate) : 40;
    if (!m_presenter.WaitForFrame(kMinimumWaitMs + 2 * period + kDrawSlackMs))
      MC_RUNTIME_LOG_WARNING("CDirect3DEffectTransformFilter::TransformSurface", "Picture not drawn in time", S_FALSE);
  } else {
    Sleep(kMinimumWaitMs);
  }
  hr = m_presenter.GetOutputSurface(out);
  if (FAILED(hr)) MC_RUNTIME_LOG_WARNING("CDirect3DEffectTransformFilter::TransformSurface", "Output not read", hr);
  return S_OK;
}

STDMETHODIMP CDirect3DEffectTransformFilter::Pause() {
  {
    CAutoLock lock(&m_csFilter);
    // Pausing from the running state leaves the presenter alone. If it cannot start, the filter
    // still pauses and TransformSurface takes its short sleep instead of waiting.
    if (m_State == State_Stopped) {
      IDirect3DDevice9* device = m_presenter.EnsureDevice();
      // Called even for a device that exists already, so the resources match the sizes of the
      // current connection.
      HRESULT hr = device ? m_presenter.OnDeviceChanged(device) : E_FAIL;
      if (SUCCEEDED(hr)) hr = m_presenter.StartPresenter();
      if (FAILED(hr)) MC_RUNTIME_LOG_ERROR("CDirect3DEffectTransformFilter::Pause", "Presenter not started", hr);
    }
  }
  return CTransformFilter::Pause();
}

STDMETHODIMP CDirect3DEffectTransformFilter::Stop() {
  // The base class stops first, so the render thread does not end under samples still being
  // streamed.
  HRESULT hr = CTransformFilter::Stop();
  m_presenter.StopPresenter();
  return hr;
}
