// DxDiag provider and containers. The root container has the children "DxDiag_SystemInfo" and
// "DxDiag_DisplayDevices" (one child per display device). Properties without a meaning on this
// system are absent (GetProp answers E_INVALIDARG), never invented.
#pragma once

#include <Com/OleAuto.h>
#include <Win32/Unknown.h>

MC_INTERFACE_IID(IDxDiagContainer, 0x6a1b9e41, 0x3c2f, 0x4d7e, 0x9a, 0x51, 0x2e, 0x7c, 0x0b, 0x44, 0x91, 0x13);
struct IDxDiagContainer : public IUnknown {
  STDMETHOD(GetNumberOfChildContainers)(DWORD* count) = 0;
  STDMETHOD(EnumChildContainerNames)(DWORD index, LPWSTR name, DWORD size) = 0;
  STDMETHOD(GetChildContainer)(LPCWSTR name, IDxDiagContainer** container) = 0;
  STDMETHOD(GetNumberOfProps)(DWORD* count) = 0;
  STDMETHOD(EnumPropNames)(DWORD index, LPWSTR name, DWORD size) = 0;
  // The property as VT_UI4, VT_I4, VT_BOOL or VT_BSTR (64-bit sizes as decimal text).
  STDMETHOD(GetProp)(LPCWSTR name, VARIANT* value) = 0;
};

typedef struct _DXDIAG_INIT_PARAMS {
  DWORD dwSize;
  DWORD dwDxDiagHeaderVersion;
  BOOL bAllowWHQLChecks;
  LPVOID pReserved;
} DXDIAG_INIT_PARAMS;

#define DXDIAG_DX9_SDK_VERSION 111

MC_INTERFACE_IID(IDxDiagProvider, 0x6a1b9e42, 0x3c2f, 0x4d7e, 0x9a, 0x51, 0x2e, 0x7c, 0x0b, 0x44, 0x91, 0x13);
struct IDxDiagProvider : public IUnknown {
  // Reads the system's description; E_INVALIDARG for a wrong size or header version.
  STDMETHOD(Initialize)(DXDIAG_INIT_PARAMS* params) = 0;
  STDMETHOD(GetRootContainer)(IDxDiagContainer** root) = 0;
};

// A new provider with one reference.
HRESULT DxDiagCreateProvider(IDxDiagProvider** provider);
