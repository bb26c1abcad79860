// A texture of the software device: a chain of system-memory surfaces that share its reference count.
#pragma once

#include <atomic>
#include <vector>

#include "CDirect3DSurface9.h"

// Create hands back the texture with one reference, which the caller gives up through Release. The
// surfaces carry a pointer back to the texture but do not count it, which avoids a cycle that
// would keep both alive.
class CDirect3DTexture9 : public IDirect3DTexture9 {
 public:
  // Levels 0 makes the full chain down to 1 x 1. Null when a level cannot be made.
  static CDirect3DTexture9* Create(mcd3d::ResourceOwner* owner, UINT width, UINT height, UINT levels, DWORD usage,
                                   D3DFORMAT format, D3DPOOL pool);

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IDirect3DResource9
  STDMETHODIMP GetDevice(IDirect3DDevice9** ppDevice) override;
  STDMETHODIMP SetPrivateData(REFGUID refguid, const void* pData, DWORD SizeOfData, DWORD Flags) override;
  STDMETHODIMP GetPrivateData(REFGUID refguid, void* pData, DWORD* pSizeOfData) override;
  STDMETHODIMP FreePrivateData(REFGUID refguid) override;
  STDMETHODIMP_(DWORD) SetPriority(DWORD PriorityNew) override;
  STDMETHODIMP_(DWORD) GetPriority() override;
  STDMETHODIMP_(void) PreLoad() override;
  STDMETHODIMP_(D3DRESOURCETYPE) GetType() override;
  // IDirect3DBaseTexture9
  STDMETHODIMP_(DWORD) SetLOD(DWORD LODNew) override;
  STDMETHODIMP_(DWORD) GetLOD() override;
  STDMETHODIMP_(DWORD) GetLevelCount() override;
  STDMETHODIMP SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) override;
  STDMETHODIMP_(D3DTEXTUREFILTERTYPE) GetAutoGenFilterType() override;
  STDMETHODIMP_(void) GenerateMipSubLevels() override;
  // IDirect3DTexture9
  STDMETHODIMP GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
  // The surface handed out adds a reference to this texture, so the caller must release it like
  // any other interface.
  STDMETHODIMP GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) override;
  STDMETHODIMP LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
  STDMETHODIMP UnlockRect(UINT Level) override;
  STDMETHODIMP AddDirtyRect(const RECT* pDirtyRect) override;

 private:
  CDirect3DTexture9() = default;
  // Private, so that the object ends through Release and not through a delete or a stack variable
  // elsewhere.
  ~CDirect3DTexture9();

  std::atomic<ULONG> m_refs{1};
  mcd3d::ResourceOwner* m_owner = nullptr;  // counted
  // Owned raw pointers, indexed by level with the largest first. Create fills the vector before
  // returning the texture, and it does not change size afterwards.
  std::vector<CDirect3DSurface9*> m_levels;
  // Kept below the number of levels by SetLOD.
  DWORD m_lod = 0;
  DWORD m_priority = 0;
  // Either point or linear; the setter refuses other filters and leaves this value as it was.
  D3DTEXTUREFILTERTYPE m_autoGenFilter = D3DTEXF_LINEAR;
  CPrivateData m_private;
};
