/*
 * Implements a surface as one zero-filled block of system memory plus its description. A surface
 * lives in one of two ways, fixed in Create: a stand-alone one counts its own references and
 * registers with the device as a live resource, while one with a container forwards its references
 * there and never touches the device's count. Applications reach the pixels through LockRect and
 * UnlockRect, which allow one lock at a time. The library's own code takes them through GetImage,
 * which ignores that lock state.
 */
#include "CDirect3DSurface9.h"

#include "PixelFormat.h"

// Returns null when the format and size give no bytes or when memory runs out. A stand-alone
// surface comes back with one reference for the caller; a contained one brings none.
CDirect3DSurface9* CDirect3DSurface9::Create(mcd3d::ResourceOwner* owner, IUnknown* container, UINT width,
                                             UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage,
                                             BOOL lockable) {
  const size_t bytes = mcd3d::SurfaceBytes(format, width, height);
  if (!bytes) return nullptr;
  // The trailing parentheses zero the block, so a new surface has defined contents.
  std::unique_ptr<BYTE[]> bits(new (std::nothrow) BYTE[bytes]());
  if (!bits) return nullptr;
  auto* s = new (std::nothrow) CDirect3DSurface9();
  if (!s) return nullptr;
  s->m_bits = std::move(bits);
  s->m_pitch = mcd3d::RowPitch(format, width);
  s->m_desc.Format = format;
  s->m_desc.Type = D3DRTYPE_SURFACE;
  s->m_desc.Usage = usage;
  s->m_desc.Pool = pool;
  s->m_desc.MultiSampleType = D3DMULTISAMPLE_NONE;
  s->m_desc.MultiSampleQuality = 0;
  s->m_desc.Width = width;
  s->m_desc.Height = height;
  s->m_lockable = lockable;
  s->m_container = container;
  s->m_owner = owner;
  if (container) {
    // The count stays unused, because AddRef and Release go to the container, which must also
    // delete the surface.
    s->m_refs = 0;
  } else if (owner) {
    owner->AddResource();
  }
  return s;
}

CDirect3DSurface9::~CDirect3DSurface9() {
  // Mirrors the condition in Create, so that each AddResource is matched by one ReleaseResource.
  if (!m_container && m_owner) m_owner->ReleaseResource();
}

STDMETHODIMP CDirect3DSurface9::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DSurface9) {
    *ppv = static_cast<IDirect3DSurface9*>(this);
  } else if (riid == IID_IMcSurfaceMemory) {
    *ppv = static_cast<IMcSurfaceMemory*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CDirect3DSurface9::AddRef() {
  // Holding one level therefore keeps the whole container alive.
  if (m_container) return m_container->AddRef();
  return ++m_refs;
}

STDMETHODIMP_(ULONG) CDirect3DSurface9::Release() {
  if (m_container) return m_container->Release();
  // The count is kept in a local because the member no longer exists after the delete.
  const ULONG n = --m_refs;
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP CDirect3DSurface9::GetDevice(IDirect3DDevice9** ppDevice) {
  if (!ppDevice) return D3DERR_INVALIDCALL;
  *ppDevice = m_owner ? m_owner->Device() : nullptr;
  if (!*ppDevice) return D3DERR_INVALIDCALL;
  (*ppDevice)->AddRef();
  return D3D_OK;
}

STDMETHODIMP CDirect3DSurface9::SetPrivateData(REFGUID refguid, const void* pData, DWORD SizeOfData, DWORD Flags) {
  return m_private.Set(refguid, pData, SizeOfData, Flags);
}

STDMETHODIMP CDirect3DSurface9::GetPrivateData(REFGUID refguid, void* pData, DWORD* pSizeOfData) {
  return m_private.Get(refguid, pData, pSizeOfData);
}

STDMETHODIMP CDirect3DSurface9::FreePrivateData(REFGUID refguid) { return m_private.Free(refguid); }

STDMETHODIMP_(DWORD) CDirect3DSurface9::SetPriority(DWORD PriorityNew) {
  const DWORD old = m_priority;
  m_priority = PriorityNew;
  return old;
}

STDMETHODIMP_(DWORD) CDirect3DSurface9::GetPriority() { return m_priority; }

STDMETHODIMP_(void) CDirect3DSurface9::PreLoad() {}

STDMETHODIMP_(D3DRESOURCETYPE) CDirect3DSurface9::GetType() { return D3DRTYPE_SURFACE; }

STDMETHODIMP CDirect3DSurface9::GetContainer(REFIID riid, void** ppContainer) {
  if (!ppContainer) return D3DERR_INVALIDCALL;
  *ppContainer = nullptr;
  // A stand-alone surface's container is its device.
  IUnknown* container = m_container ? m_container : (m_owner ? m_owner->Device() : nullptr);
  if (!container) return E_NOINTERFACE;
  // QueryInterface adds the reference that the caller receives.
  return container->QueryInterface(riid, ppContainer);
}

STDMETHODIMP CDirect3DSurface9::GetDesc(D3DSURFACE_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  *pDesc = m_desc;
  return D3D_OK;
}

STDMETHODIMP CDirect3DSurface9::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD /*Flags*/) {
  if (!pLockedRect) return D3DERR_INVALIDCALL;
  if (!m_lockable) return D3DERR_INVALIDCALL;
  RECT whole{0, 0, static_cast<LONG>(m_desc.Width), static_cast<LONG>(m_desc.Height)};
  const RECT& r = pRect ? *pRect : whole;
  // Checked before the address is computed, since the offset below trusts the rectangle.
  if (!mcd3d::IsValidRect(m_desc.Format, m_desc.Width, m_desc.Height, r)) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> guard(m_lockState);
  // A second lock fails even if its rectangle does not overlap the first.
  if (m_locked) return D3DERR_INVALIDCALL;
  mcd3d::FormatLayout layout;
  mcd3d::GetFormatLayout(m_desc.Format, &layout);
  const UINT bytesPerPixel = layout.planar ? 1 : layout.bitsPerPixel / 8;
  pLockedRect->Pitch = static_cast<INT>(m_pitch);
  // With 4 bytes per pixel and a pitch of 1024, a rectangle at left 10, top 2 starts at byte 2 *
  // 1024 + 10 * 4 = 2088. Planar formats step one byte per pixel.
  pLockedRect->pBits = m_bits.get() + static_cast<size_t>(m_pitch) * r.top + static_cast<size_t>(r.left) * bytesPerPixel;
  m_locked = true;
  return D3D_OK;
}

STDMETHODIMP CDirect3DSurface9::UnlockRect() {
  std::lock_guard<std::mutex> guard(m_lockState);
  if (!m_locked) return D3DERR_INVALIDCALL;
  m_locked = false;
  return D3D_OK;
}

// Drawing with GDI on a surface is not offered by this platform.
STDMETHODIMP CDirect3DSurface9::GetDC(HDC* phdc) {
  if (phdc) *phdc = nullptr;
  return D3DERR_INVALIDCALL;
}

STDMETHODIMP CDirect3DSurface9::ReleaseDC(HDC) { return D3DERR_INVALIDCALL; }

STDMETHODIMP_(void) CDirect3DSurface9::GetImage(mcd3d::SurfaceImage* image) {
  // A raw pointer that stays valid only as long as the surface does.
  image->bits = m_bits.get();
  image->pitch = m_pitch;
  image->width = m_desc.Width;
  image->height = m_desc.Height;
  image->format = m_desc.Format;
}

STDMETHODIMP_(D3DPOOL) CDirect3DSurface9::GetPool() { return m_desc.Pool; }
