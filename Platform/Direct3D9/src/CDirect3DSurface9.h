// A surface of the software device: its pixels live in one packed block of system memory.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "CPrivateData.h"
#include "ResourceOwner.h"
#include "SurfaceMemory.h"

class CDirect3DSurface9 : public IDirect3DSurface9, public IMcSurfaceMemory {
 public:
  // Makes a stand-alone surface (counted by its device) or, with a container, a texture level whose
  // reference count is the container's. Null when the format or size is not supported.
  static CDirect3DSurface9* Create(mcd3d::ResourceOwner* owner, IUnknown* container, UINT width, UINT height,
                                   D3DFORMAT format, D3DPOOL pool, DWORD usage, BOOL lockable);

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
  // IDirect3DSurface9
  STDMETHODIMP GetContainer(REFIID riid, void** ppContainer) override;
  STDMETHODIMP GetDesc(D3DSURFACE_DESC* pDesc) override;
  STDMETHODIMP LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
  STDMETHODIMP UnlockRect() override;
  STDMETHODIMP GetDC(HDC* phdc) override;
  STDMETHODIMP ReleaseDC(HDC hdc) override;
  // IMcSurfaceMemory
  STDMETHODIMP_(void) GetImage(mcd3d::SurfaceImage* image) override;
  STDMETHODIMP_(D3DPOOL) GetPool() override;

  // Called by the container when it dies.
  void Destroy() { delete this; }

 private:
  CDirect3DSurface9() = default;
  ~CDirect3DSurface9();

  std::atomic<ULONG> m_refs{1};
  mcd3d::ResourceOwner* m_owner = nullptr;  // counted unless a container holds it
  IUnknown* m_container = nullptr;       // not counted: the container owns this surface
  D3DSURFACE_DESC m_desc{};
  BOOL m_lockable = TRUE;
  std::unique_ptr<BYTE[]> m_bits;
  UINT m_pitch = 0;
  std::mutex m_lockState;
  bool m_locked = false;
  DWORD m_priority = 0;
  CPrivateData m_private;
};
