// The provider embedded in the Direct3D filters and the renderer. It is not reference counted by
// itself: AddRef, Release and QueryInterface of its face go to the object that embeds it (the owner),
// whose own QueryInterface asks QueryProvider for the provider's interfaces.
#pragma once

#include <Win32/ModuleApi.h>

#include "IDirect3DProvider.h"

class CDirect3DProvider : public IDirect3DProvider {
 public:
  // owner: the embedding object's unknown (not counted); null answers only the provider's interfaces.
  explicit CDirect3DProvider(LPUNKNOWN owner, HRESULT* phr = nullptr);
  virtual ~CDirect3DProvider();
  CDirect3DProvider(const CDirect3DProvider&) = delete;
  CDirect3DProvider& operator=(const CDirect3DProvider&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetDevice(IDirect3DDevice9** ppDevice) override;
  STDMETHODIMP SetDevice(IDirect3DDevice9* pDevice) override;
  STDMETHODIMP CreateOffscreenSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** ppSurface) override;
  STDMETHODIMP CreateSurface(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                             IDirect3DSurface9** ppSurface) override;
  STDMETHODIMP CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                             IDirect3DTexture9** ppTexture) override;
  STDMETHODIMP_(D3DPOOL) GetDefaultPool() override;

  // The provider's answers: IDirect3DProvider and IUnknown give its face; the Direct3D IIDs give the
  // device (created when needed) and its Direct3D object.
  HRESULT QueryProvider(REFIID riid, void** ppv);

  // The device without a reference, created first when there is none.
  IDirect3DDevice9* EnsureDevice();
  // The window the own device is made on; null stands for the desktop.
  void SetFocusWindow(HWND window) { m_focusWindow = window; }
  HWND GetFocusWindow() const { return m_focusWindow; }
  BOOL IsOwnDevice() const { return m_ownDevice; }
  void SetResetPending(BOOL pending) { m_resetPending = pending; }
  BOOL IsResetPending() const { return m_resetPending; }

 protected:
  // Loads "d3d9.dll" once (the module stays loaded) and calls its Direct3DCreate9; null on failure.
  virtual IDirect3D9* CreateDirect3D();
  virtual IDirect3DDevice9* CreateDevice();
  // A hook for subclasses to change the creation; the base changes nothing.
  virtual HRESULT AdjustPresentParameters(IDirect3D9* d3d, UINT* adapter, D3DDEVTYPE* type, DWORD* behaviour,
                                          D3DPRESENT_PARAMETERS* params);
  // After a device was created, adopted or reset.
  virtual HRESULT OnDeviceChanged(IDirect3DDevice9* device);
  // Resets the provider's own device; E_FAIL for an adopted one.
  virtual HRESULT ResetDevice();

  BOOL m_adjust;
  IDirect3DDevice9* m_device;
  IDirect3D9* m_d3d;
  HWND m_focusWindow;
  BOOL m_ownDevice;
  D3DPRESENT_PARAMETERS m_presentParams;
  BOOL m_resetPending;
  HMODULE m_module;

 private:
  void SetBasicPresentParameters();
  LPUNKNOWN m_owner;
};
