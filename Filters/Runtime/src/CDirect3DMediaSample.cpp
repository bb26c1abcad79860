/*
 * Makes a Direct3D surface usable as a media sample by locking it on demand. GetPointer and
 * LockSurface map the surface and keep it mapped, and m_pBuffer is meaningful only while m_locked
 * is set. Asking for the surface or for IDirect3DMediaSample unmaps it again, which ends the life
 * of earlier data pointers. The sample holds one reference to the surface until its destructor.
 */
#include <MediaRuntime/CDirect3DMediaSample.h>

#include <MediaRuntime/Direct3DFormats.h>

CDirect3DMediaSample::CDirect3DMediaSample(LPCTSTR name, CBaseAllocator* allocator, HRESULT* phr,
                                           IDirect3DSurface9* surface)
    : CMediaSample(name, allocator, phr, nullptr, 0), m_surface(surface), m_locked(FALSE), m_width(0), m_height(0) {
  if (phr) *phr = S_OK;
  // A null surface is accepted; locking then returns E_UNEXPECTED.
  if (!m_surface) return;
  m_surface->AddRef();
  D3DSURFACE_DESC desc;
  const HRESULT hr = m_surface->GetDesc(&desc);
  if (FAILED(hr)) {
    if (phr) *phr = hr;
    return;
  }
  m_width = desc.Width;
  m_height = desc.Height;
  // Bytes the surface holds: bits per pixel over the whole surface (1.5 bytes for the 4:2:0 formats).
  const UINT bits = BitsPerPixelOfFormat(desc.Format);
  ULONGLONG size = 0;
  if (bits) {
    // For 1920 x 1080 at 12 bits this is 1080 * 1920 * 12 / 8 = 3,110,400 bytes. The 64-bit type
    // keeps the product from wrapping.
    size = static_cast<ULONGLONG>(desc.Height) * desc.Width * bits / 8;
  } else {
    D3DLOCKED_RECT lr;
    // Formats of unknown depth are measured by a short lock: rows times pitch. If the lock fails
    // the size stays 0.
    if (SUCCEEDED(m_surface->LockRect(&lr, nullptr, D3DLOCK_NOSYSLOCK))) {
      size = static_cast<ULONGLONG>(desc.Height) * static_cast<ULONGLONG>(lr.Pitch > 0 ? lr.Pitch : 0);
      m_surface->UnlockRect();
    }
  }
  m_cbBuffer = size > 0x7fffffffull ? 0x7fffffff : static_cast<LONG>(size);
}

CDirect3DMediaSample::~CDirect3DMediaSample() {
  if (m_surface) {
    if (m_locked) m_surface->UnlockRect();
    m_surface->Release();
  }
  m_surface = nullptr;
}

STDMETHODIMP CDirect3DMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IDirect3DMediaSample) {
    UnlockSurface();
    *ppv = static_cast<IDirect3DMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  if (riid == IID_IVMRSurface9) {
    *ppv = static_cast<IVMRSurface9*>(this);
    AddRef();
    return S_OK;
  }
  return CMediaSample::QueryInterface(riid, ppv);
}

// Calls through the surface interfaces must reach the same count as the base sample.
STDMETHODIMP_(ULONG) CDirect3DMediaSample::AddRef() { return CMediaSample::AddRef(); }

STDMETHODIMP_(ULONG) CDirect3DMediaSample::Release() { return CMediaSample::Release(); }

STDMETHODIMP CDirect3DMediaSample::GetPointer(BYTE** ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  if (!m_locked) return LockSurface(ppBuffer);
  *ppBuffer = m_pBuffer;
  return S_OK;
}

STDMETHODIMP CDirect3DMediaSample::IsSurfaceLocked() { return m_locked ? S_OK : S_FALSE; }

STDMETHODIMP CDirect3DMediaSample::LockSurface(BYTE** ppBits) {
  if (!ppBits) return E_POINTER;
  if (m_locked) {
    *ppBits = m_pBuffer;
    return S_OK;
  }
  if (!m_surface) return E_UNEXPECTED;
  D3DLOCKED_RECT lr;
  const HRESULT hr = m_surface->LockRect(&lr, nullptr, D3DLOCK_NOSYSLOCK);
  if (FAILED(hr)) return hr;
  m_pBuffer = static_cast<BYTE*>(lr.pBits);
  *ppBits = m_pBuffer;
  m_locked = TRUE;
  return S_OK;
}

STDMETHODIMP CDirect3DMediaSample::UnlockSurface() {
  if (!m_surface) return E_UNEXPECTED;
  if (!m_locked) return S_OK;
  const HRESULT hr = m_surface->UnlockRect();
  // Cleared even if UnlockRect failed, so the next LockSurface tries a fresh lock.
  m_locked = FALSE;
  return hr;
}

STDMETHODIMP CDirect3DMediaSample::GetSurface(IDirect3DSurface9** ppSurface) {
  if (!m_surface) return E_UNEXPECTED;
  if (!ppSurface) return E_POINTER;
  // Direct3D cannot copy from a surface that is still locked.
  UnlockSurface();
  m_surface->AddRef();
  *ppSurface = m_surface;
  return S_OK;
}
