// The Direct3D object of the software adapter: one adapter, one windowed display mode, software devices.
#pragma once

#include <atomic>

#include <Direct3D9/d3d9.h>

// Declares the root object of the software adapter: callers enumerate adapters and modes here,
// test formats and device types, and finish with CreateDevice, which hands out an
// IDirect3DDevice9. The overrides follow the vtable that IDirect3D9 fixes, so signatures can't
// change here. The object keeps no adapter or device state; its one field is the reference count,
// so the answers to the queries can't depend on earlier calls through a field of this class.
class CDirect3D9 : public IDirect3D9 {
 public:
  CDirect3D9() = default;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP RegisterSoftwareDevice(void* pInitializeFunction) override;
  STDMETHODIMP_(UINT) GetAdapterCount() override;
  STDMETHODIMP GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9* pIdentifier) override;
  STDMETHODIMP_(UINT) GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override;
  STDMETHODIMP EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) override;
  STDMETHODIMP GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
  STDMETHODIMP CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat, D3DFORMAT BackBufferFormat,
                               BOOL bWindowed) override;
  STDMETHODIMP CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                                 D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
  STDMETHODIMP CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat, BOOL Windowed,
                                          D3DMULTISAMPLE_TYPE MultiSampleType, DWORD* pQualityLevels) override;
  STDMETHODIMP CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                      D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) override;
  STDMETHODIMP CheckDeviceFormatConversion(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SourceFormat,
                                           D3DFORMAT TargetFormat) override;
  STDMETHODIMP GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) override;
  STDMETHODIMP_(HMONITOR) GetAdapterMonitor(UINT Adapter) override;
  STDMETHODIMP CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                            D3DPRESENT_PARAMETERS* pPresentationParameters,
                            IDirect3DDevice9** ppReturnedDeviceInterface) override;

 private:
  // Private, so a stack object or an outside delete does not compile; the object has to live on
  // the heap and end from inside the class.
  ~CDirect3D9() = default;
  // Starts at 1, so whoever creates the object already owns a reference and must not add one for
  // itself.
  std::atomic<ULONG> m_refs{1};
};
