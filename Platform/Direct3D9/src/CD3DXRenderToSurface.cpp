/*
 * Redirects a device's render target 0 to a caller's surface for the length of one scene.
 * Beginning a scene saves the current target and viewport before switching, and ending it puts
 * them back; a failed begin or destruction in mid-scene takes the same restoring path. The scene
 * flag enforces strict pairing, so scenes on one object cannot nest.
 */
#include "CD3DXRenderToSurface.h"

#include <new>

CD3DXRenderToSurface::CD3DXRenderToSurface(IDirect3DDevice9* device, const D3DXRTS_DESC& desc)
    : m_device(device), m_desc(desc) {
  m_device->AddRef();
}

// Dropping the last reference inside an open scene still closes that scene and restores the
// target, which must happen while the device reference is held.
CD3DXRenderToSurface::~CD3DXRenderToSurface() {
  if (m_inScene) {
    m_device->EndScene();
    Restore();
  }
  m_device->Release();
}

STDMETHODIMP CD3DXRenderToSurface::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ID3DXRenderToSurface) {
    *ppv = static_cast<ID3DXRenderToSurface*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CD3DXRenderToSurface::Release() {
  const ULONG n = --m_refs;
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP CD3DXRenderToSurface::GetDevice(IDirect3DDevice9** ppDevice) {
  if (!ppDevice) return D3DERR_INVALIDCALL;
  *ppDevice = m_device;
  m_device->AddRef();
  return D3D_OK;
}

STDMETHODIMP CD3DXRenderToSurface::GetDesc(D3DXRTS_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  *pDesc = m_desc;
  return D3D_OK;
}

STDMETHODIMP CD3DXRenderToSurface::BeginScene(IDirect3DSurface9* pSurface, const D3DVIEWPORT9* pViewport) {
  if (!pSurface || m_inScene) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc;
  // The surface must match the size and format given at creation exactly; the check comes before
  // any device state is touched, so a mismatch needs no undoing.
  if (FAILED(pSurface->GetDesc(&desc)) || desc.Width != m_desc.Width || desc.Height != m_desc.Height ||
      desc.Format != m_desc.Format)
    return D3DERR_INVALIDCALL;
  if (m_device->GetRenderTarget(0, &m_savedTarget) != D3D_OK) m_savedTarget = nullptr;
  // Read before the target changes, because SetRenderTarget resets the viewport to the full size
  // of the new target. For the same reason a caller's viewport is applied after the switch, and a
  // null one keeps the full size.
  m_device->GetViewport(&m_savedViewport);
  HRESULT hr = m_device->SetRenderTarget(0, pSurface);
  if (SUCCEEDED(hr) && pViewport) hr = m_device->SetViewport(pViewport);
  if (SUCCEEDED(hr)) hr = m_device->BeginScene();
  if (FAILED(hr)) {
    // The scene flag is still false here, so neither EndScene nor the destructor would undo a
    // half-finished switch.
    Restore();
    return hr;
  }
  m_inScene = true;
  return D3D_OK;
}

// The mip filter is ignored. The previous target comes back even when the device's EndScene fails,
// and the caller still receives that failure code.
STDMETHODIMP CD3DXRenderToSurface::EndScene(DWORD) {
  if (!m_inScene) return D3DERR_INVALIDCALL;
  m_inScene = false;
  const HRESULT hr = m_device->EndScene();
  Restore();
  return hr;
}

// Sets the target first and the viewport second, since the reverse order would lose the saved
// viewport. Clearing the pointer after its release makes a repeated call do nothing.
void CD3DXRenderToSurface::Restore() {
  if (m_savedTarget) {
    m_device->SetRenderTarget(0, m_savedTarget);
    m_device->SetViewport(&m_savedViewport);
    m_savedTarget->Release();
    m_savedTarget = nullptr;
  }
}

extern "C" HRESULT WINAPI D3DXCreateRenderToSurface(IDirect3DDevice9* pDevice, UINT Width, UINT Height,
                                                    D3DFORMAT Format, BOOL DepthStencil, D3DFORMAT DepthStencilFormat,
                                                    LPD3DXRENDERTOSURFACE* ppRenderToSurface) {
  if (!pDevice || !ppRenderToSurface || Width == 0 || Height == 0) return D3DERR_INVALIDCALL;
  *ppRenderToSurface = nullptr;
  if (DepthStencil) return D3DERR_NOTAVAILABLE;  // the software device has no depth buffers
  const D3DXRTS_DESC desc{Width, Height, Format, DepthStencil, DepthStencilFormat};
  *ppRenderToSurface = new (std::nothrow) CD3DXRenderToSurface(pDevice, desc);
  // The new object starts with one reference, which passes to the caller.
  return *ppRenderToSurface ? D3D_OK : E_OUTOFMEMORY;
}
