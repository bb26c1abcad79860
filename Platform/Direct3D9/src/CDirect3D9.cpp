/*
 * Answers what the single adapter, number 0, supports and creates devices on it. The check methods
 * share a pattern: a bad adapter, device type or pointer gives D3DERR_INVALIDCALL, while a
 * well-formed request for something unsupported gives D3DERR_NOTAVAILABLE. Display modes come from
 * one shared adapter mode and format answers from the format layout table, so enumeration and
 * checks agree with each other. Apart from the reference count, the methods here keep no state in
 * the object.
 */
#include "CDirect3D9.h"

#include <cstdio>
#include <cstring>

#include "CDirect3DDevice9.h"
#include "AdapterShaders.h"
#include "DeviceCaps.h"
#include "PixelFormat.h"

namespace {

// HAL and REF are both accepted and differ here only in the shader versions reported by
// GetDeviceCaps.
bool IsDeviceType(D3DDEVTYPE type) { return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF; }

}  // namespace

STDMETHODIMP CDirect3D9::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3D9) {
    *ppv = static_cast<IDirect3D9*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDirect3D9::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) CDirect3D9::Release() {
  const ULONG n = --m_refs;
  if (n == 0) delete this;
  return n;
}

// No pluggable software rasterizer is accepted, whatever pointer is passed.
STDMETHODIMP CDirect3D9::RegisterSoftwareDevice(void*) { return D3DERR_INVALIDCALL; }

STDMETHODIMP_(UINT) CDirect3D9::GetAdapterCount() { return 1; }

STDMETHODIMP CDirect3D9::GetAdapterIdentifier(UINT Adapter, DWORD, D3DADAPTER_IDENTIFIER9* pIdentifier) {
  if (Adapter != 0 || !pIdentifier) return D3DERR_INVALIDCALL;
  // Clearing first leaves every field not set below, such as the vendor and device numbers, at
  // zero.
  std::memset(pIdentifier, 0, sizeof(*pIdentifier));
  std::snprintf(pIdentifier->Driver, sizeof(pIdentifier->Driver), "%s", "mcd3d9");
  std::snprintf(pIdentifier->Description, sizeof(pIdentifier->Description), "%s", "Software adapter");
  std::snprintf(pIdentifier->DeviceName, sizeof(pIdentifier->DeviceName), "%s", "DISPLAY1");
  pIdentifier->WHQLLevel = 0;
  return D3D_OK;
}

// One mode exists, and only in the adapter's own format; another format or adapter counts zero, so
// an enumeration loop simply does not run.
STDMETHODIMP_(UINT) CDirect3D9::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) {
  return Adapter == 0 && Format == mcd3d::AdapterMode().Format ? 1 : 0;
}

STDMETHODIMP CDirect3D9::EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) {
  if (!pMode || Adapter != 0) return D3DERR_INVALIDCALL;
  // Must agree with GetAdapterModeCount: with a count of 1, index 0 is the one valid mode.
  if (Format != mcd3d::AdapterMode().Format || Mode != 0) return D3DERR_NOTAVAILABLE;
  *pMode = mcd3d::AdapterMode();
  return D3D_OK;
}

STDMETHODIMP CDirect3D9::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) {
  if (!pMode || Adapter != 0) return D3DERR_INVALIDCALL;
  *pMode = mcd3d::AdapterMode();
  return D3D_OK;
}

STDMETHODIMP CDirect3D9::CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                         D3DFORMAT BackBufferFormat, BOOL bWindowed) {
  if (Adapter != 0 || !IsDeviceType(DevType)) return D3DERR_INVALIDCALL;
  // Full-screen use is reported as unavailable before any format is looked at, so only windowed
  // requests reach the checks below.
  if (!bWindowed) return D3DERR_NOTAVAILABLE;
  if (AdapterFormat != mcd3d::AdapterMode().Format) return D3DERR_NOTAVAILABLE;
  // D3DFMT_UNKNOWN passes, because a windowed application may leave the back buffer format open
  // and take that of the display.
  if (BackBufferFormat != D3DFMT_UNKNOWN && !mcd3d::IsBackBufferFormat(BackBufferFormat)) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

// The adapter format is not examined. A format passes if it has a known layout, is not asked for
// as depth-stencil and is used for a plain surface or a 2D texture; cube and volume textures are
// refused.
STDMETHODIMP CDirect3D9::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT, DWORD Usage,
                                           D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) {
  if (Adapter != 0 || !IsDeviceType(DeviceType)) return D3DERR_INVALIDCALL;
  mcd3d::FormatLayout layout;
  if (!mcd3d::GetFormatLayout(CheckFormat, &layout)) return D3DERR_NOTAVAILABLE;
  if (Usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_NOTAVAILABLE;
  if (RType != D3DRTYPE_SURFACE && RType != D3DRTYPE_TEXTURE) return D3DERR_NOTAVAILABLE;
  // Video formats can be surfaces or textures but not render targets.
  if ((Usage & D3DUSAGE_RENDERTARGET) && layout.yuv) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

// Only the absence of multisampling is supported, and it has one quality level, so the valid index
// is 0. The count is written on refusal too, as 0, and the pointer may be null.
STDMETHODIMP CDirect3D9::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT, BOOL,
                                                    D3DMULTISAMPLE_TYPE MultiSampleType, DWORD* pQualityLevels) {
  if (Adapter != 0 || !IsDeviceType(DeviceType)) return D3DERR_INVALIDCALL;
  if (MultiSampleType != D3DMULTISAMPLE_NONE) {
    if (pQualityLevels) *pQualityLevels = 0;
    return D3DERR_NOTAVAILABLE;
  }
  if (pQualityLevels) *pQualityLevels = 1;
  return D3D_OK;
}

// No depth-stencil format is offered, so once the adapter and type are valid no combination can
// match.
STDMETHODIMP CDirect3D9::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT, D3DFORMAT, D3DFORMAT) {
  if (Adapter != 0 || !IsDeviceType(DeviceType)) return D3DERR_INVALIDCALL;
  return D3DERR_NOTAVAILABLE;
}

STDMETHODIMP CDirect3D9::CheckDeviceFormatConversion(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SourceFormat,
                                                     D3DFORMAT TargetFormat) {
  if (Adapter != 0 || !IsDeviceType(DeviceType)) return D3DERR_INVALIDCALL;
  mcd3d::FormatLayout target;
  // Conversion runs one way for video: the source may be any format with a known layout, but the
  // target must not be a YUV one. YUY2 to X8R8G8B8 can pass, while the reverse is refused.
  if (!mcd3d::GetFormatLayout(SourceFormat, nullptr) || !mcd3d::GetFormatLayout(TargetFormat, &target) || target.yuv)
    return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

// The general caps are filled in first and the shader versions overwritten afterwards; swapping
// the steps could lose the driver's answer. A REF query keeps what FillDeviceCaps wrote.
STDMETHODIMP CDirect3D9::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) {
  if (Adapter != 0 || !pCaps || !IsDeviceType(DeviceType)) return D3DERR_INVALIDCALL;
  mcd3d::FillDeviceCaps(Adapter, DeviceType, pCaps);
  // The adapter is the display's OpenGL driver: it reports the shaders that driver runs.
  if (DeviceType == D3DDEVTYPE_HAL) {
    // The first HAL query in the process can be slow, as it probes the OpenGL driver and may
    // retry; later ones use the stored result.
    mcd3d::ShaderVersions shaders = mcd3d::AdapterShaderVersions();
    pCaps->VertexShaderVersion = shaders.vertex;
    pCaps->PixelShaderVersion = shaders.pixel;
  }
  return D3D_OK;
}

STDMETHODIMP_(HMONITOR) CDirect3D9::GetAdapterMonitor(UINT) { return nullptr; }

// The out pointer is cleared before the other arguments are checked, so a caller sees null after
// any rejection below.
STDMETHODIMP CDirect3D9::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                                      D3DPRESENT_PARAMETERS* pPresentationParameters,
                                      IDirect3DDevice9** ppReturnedDeviceInterface) {
  if (!ppReturnedDeviceInterface) return D3DERR_INVALIDCALL;
  *ppReturnedDeviceInterface = nullptr;
  if (Adapter != 0 || !pPresentationParameters || !IsDeviceType(DeviceType)) return D3DERR_INVALIDCALL;
  // Exactly one way of processing vertices.
  const DWORD vp = BehaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                    D3DCREATE_MIXED_VERTEXPROCESSING);
  // Clearing the lowest set bit must leave nothing. Hardware alone is 0x40, and 0x40 & 0x3F is 0,
  // so it passes; software with hardware is 0x60, and 0x60 & 0x5F is 0x40, so it is rejected. The
  // separate zero test catches the case where no flag was given.
  if (vp == 0 || (vp & (vp - 1)) != 0) return D3DERR_INVALIDCALL;
  const D3DDEVICE_CREATION_PARAMETERS creation{Adapter, DeviceType, hFocusWindow, BehaviorFlags};
  return CDirect3DDevice9::Create(this, creation, pPresentationParameters, ppReturnedDeviceInterface);
}
