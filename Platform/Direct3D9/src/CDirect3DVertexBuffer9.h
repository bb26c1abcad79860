// A vertex buffer of the software device: a block of system memory the device reads when it draws.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "CPrivateData.h"
#include "ResourceOwner.h"

class CDirect3DVertexBuffer9 : public IDirect3DVertexBuffer9 {
 public:
  // Null when the length is zero.
  static CDirect3DVertexBuffer9* Create(mcd3d::ResourceOwner* owner, UINT length, DWORD usage, DWORD fvf,
                                        D3DPOOL pool);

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
  STDMETHODIMP_(void) PreLoad() override {}
  STDMETHODIMP_(D3DRESOURCETYPE) GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  // IDirect3DVertexBuffer9
  STDMETHODIMP Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override;
  STDMETHODIMP Unlock() override;
  STDMETHODIMP GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;

  // The contents for drawing; false while the buffer is locked.
  bool Contents(const BYTE** data, UINT* size);

 private:
  CDirect3DVertexBuffer9() = default;
  ~CDirect3DVertexBuffer9();

  std::atomic<ULONG> m_refs{1};
  mcd3d::ResourceOwner* m_owner = nullptr;
  D3DVERTEXBUFFER_DESC m_desc{};
  std::unique_ptr<BYTE[]> m_bits;
  std::mutex m_lockState;
  int m_locks = 0;
  DWORD m_priority = 0;
  CPrivateData m_private;
};
