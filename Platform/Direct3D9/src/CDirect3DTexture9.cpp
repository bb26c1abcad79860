/*
 * Builds a mip chain of system-memory surfaces and forwards level calls to the surface at that
 * index, after checking the index against the chain. The texture and its levels live and die
 * together: one count, held here, covers them, and reaching zero destroys the surfaces before the
 * texture lets go of its owner. Level 0 holds the full-size image, and GenerateMipSubLevels
 * derives the smaller ones from it when called.
 */
#include "CDirect3DTexture9.h"

#include <algorithm>

#include "PixelFormat.h"
#include "SurfaceConverter.h"

CDirect3DTexture9* CDirect3DTexture9::Create(mcd3d::ResourceOwner* owner, UINT width, UINT height, UINT levels,
                                             DWORD usage, D3DFORMAT format, D3DPOOL pool) {
  // The layout is needed for its yuv flag further down as well as for the support test.
  mcd3d::FormatLayout layout;
  if (!mcd3d::GetFormatLayout(format, &layout) || width == 0 || height == 0) return nullptr;
  UINT full = 1;
  // Counts the levels down to 1 x 1, halving each side but holding it at 1. For 8 x 2 the sizes
  // are 8 x 2, 4 x 1, 2 x 1 and 1 x 1, so full is 4.
  for (UINT w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++full;
  // Zero asks for the full chain. A count above full is turned into 0 here so that the next line
  // refuses it rather than trimming it.
  if (levels == 0 || levels > full) levels = levels == 0 ? full : 0;
  if (levels == 0) return nullptr;
  // Video formats keep one level: their halves would break the sub-sampling.
  if (layout.yuv && levels > 1) return nullptr;
  auto* t = new (std::nothrow) CDirect3DTexture9();
  if (!t) return nullptr;
  t->m_owner = owner;
  // One resource count stands for the whole texture; the surfaces made below are given a container
  // and take none of their own.
  if (owner) owner->AddResource();
  for (UINT i = 0, w = width, h = height; i < levels; ++i, w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
    CDirect3DSurface9* s = CDirect3DSurface9::Create(owner, static_cast<IDirect3DTexture9*>(t), w, h, format,
                                                     pool, usage, TRUE);
    if (!s) {
      // The new texture holds its single first reference, so this Release runs the destructor,
      // which frees the levels made so far and gives back the resource count.
      t->Release();
      return nullptr;
    }
    t->m_levels.push_back(s);
  }
  return t;
}

// Destroy deletes a surface directly, without going through a reference count. The owner is
// released last because the surfaces hold the same pointer uncounted.
CDirect3DTexture9::~CDirect3DTexture9() {
  for (CDirect3DSurface9* s : m_levels) s->Destroy();
  if (m_owner) m_owner->ReleaseResource();
}

STDMETHODIMP CDirect3DTexture9::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DBaseTexture9 ||
      riid == IID_IDirect3DTexture9) {
    *ppv = static_cast<IDirect3DTexture9*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDirect3DTexture9::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) CDirect3DTexture9::Release() {
  // The result of the atomic decrement is kept in a local: just one caller can see zero, and
  // m_refs is gone once the object is deleted.
  const ULONG n = --m_refs;
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP CDirect3DTexture9::GetDevice(IDirect3DDevice9** ppDevice) {
  if (!ppDevice || !m_owner) return D3DERR_INVALIDCALL;
  *ppDevice = m_owner->Device();
  (*ppDevice)->AddRef();
  return D3D_OK;
}

STDMETHODIMP CDirect3DTexture9::SetPrivateData(REFGUID refguid, const void* pData, DWORD SizeOfData, DWORD Flags) {
  return m_private.Set(refguid, pData, SizeOfData, Flags);
}

STDMETHODIMP CDirect3DTexture9::GetPrivateData(REFGUID refguid, void* pData, DWORD* pSizeOfData) {
  return m_private.Get(refguid, pData, pSizeOfData);
}

STDMETHODIMP CDirect3DTexture9::FreePrivateData(REFGUID refguid) { return m_private.Free(refguid); }

STDMETHODIMP_(DWORD) CDirect3DTexture9::SetPriority(DWORD PriorityNew) {
  const DWORD old = m_priority;
  m_priority = PriorityNew;
  return old;
}

STDMETHODIMP_(DWORD) CDirect3DTexture9::GetPriority() { return m_priority; }
STDMETHODIMP_(void) CDirect3DTexture9::PreLoad() {}
STDMETHODIMP_(D3DRESOURCETYPE) CDirect3DTexture9::GetType() { return D3DRTYPE_TEXTURE; }

STDMETHODIMP_(DWORD) CDirect3DTexture9::SetLOD(DWORD LODNew) {
  const DWORD old = m_lod;
  // Clamps to the smallest level, so with 4 levels a request for 10 stores 3. The subtraction
  // relies on Create having made at least one level.
  m_lod = std::min<DWORD>(LODNew, static_cast<DWORD>(m_levels.size() - 1));
  return old;
}

STDMETHODIMP_(DWORD) CDirect3DTexture9::GetLOD() { return m_lod; }
STDMETHODIMP_(DWORD) CDirect3DTexture9::GetLevelCount() { return static_cast<DWORD>(m_levels.size()); }

STDMETHODIMP CDirect3DTexture9::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) {
  if (FilterType != D3DTEXF_POINT && FilterType != D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
  m_autoGenFilter = FilterType;
  return D3D_OK;
}

STDMETHODIMP_(D3DTEXTUREFILTERTYPE) CDirect3DTexture9::GetAutoGenFilterType() { return m_autoGenFilter; }

// Rebuilds every level below the top one from the level above it.
STDMETHODIMP_(void) CDirect3DTexture9::GenerateMipSubLevels() {
  const mcd3d::ScaleFilter filter =
      m_autoGenFilter == D3DTEXF_POINT ? mcd3d::ScaleFilter::Point : mcd3d::ScaleFilter::Linear;
  // The order matters: level 2 is scaled from the level 1 just rebuilt, not from level 0. A
  // texture with one level, as with video formats, skips the loop.
  for (size_t i = 1; i < m_levels.size(); ++i) {
    mcd3d::SurfaceImage src, dst;
    m_levels[i - 1]->GetImage(&src);
    m_levels[i]->GetImage(&dst);
    const RECT sr{0, 0, static_cast<LONG>(src.width), static_cast<LONG>(src.height)};
    const RECT dr{0, 0, static_cast<LONG>(dst.width), static_cast<LONG>(dst.height)};
    mcd3d::ConvertImage(src, sr, dst, dr, filter, 0);
  }
}

STDMETHODIMP CDirect3DTexture9::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
  if (Level >= m_levels.size()) return D3DERR_INVALIDCALL;
  return m_levels[Level]->GetDesc(pDesc);
}

STDMETHODIMP CDirect3DTexture9::GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) {
  if (!ppSurfaceLevel || Level >= m_levels.size()) return D3DERR_INVALIDCALL;
  *ppSurfaceLevel = m_levels[Level];
  // The reference is taken on the texture because a level shares its container's count. A caller
  // holding just the surface thus keeps the whole chain alive.
  AddRef();
  return D3D_OK;
}

STDMETHODIMP CDirect3DTexture9::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
  if (Level >= m_levels.size()) return D3DERR_INVALIDCALL;
  return m_levels[Level]->LockRect(pLockedRect, pRect, Flags);
}

STDMETHODIMP CDirect3DTexture9::UnlockRect(UINT Level) {
  if (Level >= m_levels.size()) return D3DERR_INVALIDCALL;
  return m_levels[Level]->UnlockRect();
}

// Nothing to track: system-memory textures are read directly.
STDMETHODIMP CDirect3DTexture9::AddDirtyRect(const RECT*) { return D3D_OK; }
