// Private interfaces of the live sources and the callbacks the program hands to them.
#pragma once

#include <Direct3D9/d3d9.h>
#include <DirectShow/DShow.h>

// {53932825-BA2B-4443-A463-3C29512E7DB9}
MC_INTERFACE_IID(IDirect3DSurfaceFiller, 0x53932825, 0xBA2B, 0x4443, 0xA4, 0x63, 0x3C, 0x29, 0x51, 0x2E, 0x7D, 0xB9);
// Copies the next rendered frame into the surface: S_OK filled, S_FALSE no more frames, an error stops.
struct IDirect3DSurfaceFiller : public IUnknown {
  STDMETHOD(FillSurface)(IDirect3DSurface9* surface) = 0;
};

// {F773BDFB-F5D4-4563-8ACF-665AD2213F03}
MC_INTERFACE_IID(IDataProvider, 0xF773BDFB, 0xF5D4, 0x4563, 0x8A, 0xCF, 0x66, 0x5A, 0xD2, 0x21, 0x3F, 0x03);
// Copies at most *size bytes of the next audio buffer to *buffer and writes the count to *size.
struct IDataProvider : public IUnknown {
  STDMETHOD(GetAudioData)(BYTE** buffer, LONG* size) = 0;
};

// {A15794E1-55D2-41FF-BD7D-9B93C8D32E56}
MC_INTERFACE_IID(IExternalSyncSupport, 0xA15794E1, 0x55D2, 0x41FF, 0xBD, 0x7D, 0x9B, 0x93, 0xC8, 0xD3, 0x2E, 0x56);
struct IExternalSyncSupport : public IUnknown {
  STDMETHOD(SetExternalSync)(LONG on) = 0;
  STDMETHOD(GetExternalSync)(LONG* on) = 0;
};

// {473C2DE5-E89D-4AAA-87DE-0119379CFF72}
MC_INTERFACE_IID(IBaseVideoSource, 0x473C2DE5, 0xE89D, 0x4AAA, 0x87, 0xDE, 0x01, 0x19, 0x37, 0x9C, 0xFF, 0x72);
struct IBaseVideoSource : public IUnknown {
  STDMETHOD(GetFrameRate)(LONG* rate) = 0;
  STDMETHOD(SetFrameRate)(ULONG rate) = 0;
  STDMETHOD(GetPixelFormat)(LONG* format) = 0;
  STDMETHOD(SetPixelFormat)(LONG format) = 0;
  STDMETHOD(GetSize)(SIZE* size) = 0;
  STDMETHOD(SetSize)(LONG width, LONG height) = 0;
  STDMETHOD(GetColor)(DWORD* color) = 0;
  STDMETHOD(SetColor)(DWORD color) = 0;
  STDMETHOD(ResetDefaults)() = 0;
  STDMETHOD(GetAvgTimePerFrame)(REFERENCE_TIME* frameTime) = 0;
  STDMETHOD(SetAvgTimePerFrame)(REFERENCE_TIME frameTime) = 0;
};

// {D95F312E-782F-472E-87A2-0C3684551A55}
MC_INTERFACE_IID(IBrixD3DVideoSource, 0xD95F312E, 0x782F, 0x472E, 0x87, 0xA2, 0x0C, 0x36, 0x84, 0x55, 0x1A, 0x55);
struct IBrixD3DVideoSource : public IBaseVideoSource {
  STDMETHOD(SetSurfaceFiller)(IDirect3DSurfaceFiller* filler) = 0;
};

// {0CDA9B4C-9ED3-436F-B9D3-9D644D9DA4A0}
MC_INTERFACE_IID(IBrixAudioSource, 0x0CDA9B4C, 0x9ED3, 0x436F, 0xB9, 0xD3, 0x9D, 0x64, 0x4D, 0x9D, 0xA4, 0xA0);
struct IBrixAudioSource : public IExternalSyncSupport {
  STDMETHOD(SetFormat)(const WAVEFORMATEX* format) = 0;
  STDMETHOD(GetFormat)(WAVEFORMATEX** format) = 0;
  STDMETHOD(SetByteRate)(LONG rate) = 0;
  STDMETHOD(GetByteRate)(LONG* rate) = 0;
  STDMETHOD(SetChannels)(LONG channels) = 0;
  STDMETHOD(GetChannels)(LONG* channels) = 0;
  STDMETHOD(ResetFormat)() = 0;
  STDMETHOD(SetDataProvider)(IDataProvider* provider) = 0;
};

// {465C17A5-1654-41B1-BB7E-286AA97B1B9E}
DEFINE_GUID(CLSID_BrixD3DVideoSource, 0x465C17A5, 0x1654, 0x41B1, 0xBB, 0x7E, 0x28, 0x6A, 0xA9, 0x7B, 0x1B, 0x9E);
// {C02C31DB-E4A7-49DD-95E8-4815CC843AAF}
DEFINE_GUID(CLSID_BrixAudioSource, 0xC02C31DB, 0xE4A7, 0x49DD, 0x95, 0xE8, 0x48, 0x15, 0xCC, 0x84, 0x3A, 0xAF);
// {FD3B1ACC-D230-49A3-9D2A-E321F09F5413}
DEFINE_GUID(CLSID_BrixImageSource, 0xFD3B1ACC, 0xD230, 0x49A3, 0x9D, 0x2A, 0xE3, 0x21, 0xF0, 0x9F, 0x54, 0x13);
