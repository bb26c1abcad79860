// D3DX render-to-surface object: points the device at a surface for one scene and restores it after.
#pragma once

#include <atomic>

#include <Direct3D9/d3dx9.h>

class CD3DXRenderToSurface : public ID3DXRenderToSurface {
 public:
  CD3DXRenderToSurface(IDirect3DDevice9* device, const D3DXRTS_DESC& desc);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetDevice(IDirect3DDevice9** ppDevice) override;
  STDMETHODIMP GetDesc(D3DXRTS_DESC* pDesc) override;
  STDMETHODIMP BeginScene(IDirect3DSurface9* pSurface, const D3DVIEWPORT9* pViewport) override;
  STDMETHODIMP EndScene(DWORD MipFilter) override;
  STDMETHODIMP OnLostDevice() override { return D3D_OK; }
  STDMETHODIMP OnResetDevice() override { return D3D_OK; }

 private:
  ~CD3DXRenderToSurface();
  void Restore();

  std::atomic<ULONG> m_refs{1};
  IDirect3DDevice9* m_device;  // one reference
  D3DXRTS_DESC m_desc;
  IDirect3DSurface9* m_savedTarget = nullptr;  // one reference while a scene is open
  D3DVIEWPORT9 m_savedViewport{};
  bool m_inScene = false;
};
