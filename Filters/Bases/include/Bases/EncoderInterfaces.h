// Private interfaces of the encoder framework.
#pragma once

#include <DirectShow/DShow.h>

// {D06C5794-7DA4-446B-8AFC-CECC13EC6037}
MC_INTERFACE_IID(IEncoderActive, 0xD06C5794, 0x7DA4, 0x446B, 0x8A, 0xFC, 0xCE, 0xCC, 0x13, 0xEC, 0x60, 0x37);
struct IEncoderActive : public IUnknown {
  STDMETHOD(IsActive)(BOOL* active) = 0;
};

// {14137CAC-D0D6-4A07-9A5D-5FBADE3D6480}
MC_INTERFACE_IID(IEncoderBasic, 0x14137CAC, 0xD0D6, 0x4A07, 0x9A, 0x5D, 0x5F, 0xBA, 0xDE, 0x3D, 0x64, 0x80);
struct IEncoderBasic : public IUnknown {
  STDMETHOD_(BOOL, IsStarted)() = 0;
  STDMETHOD_(BOOL, HasConfig)() = 0;
  STDMETHOD(Open)() = 0;
  STDMETHOD(Close)() = 0;
  STDMETHOD(Reopen)() = 0;
  STDMETHOD(Flush)() = 0;
  STDMETHOD(Restart)() = 0;
};

// {512FF12D-E2F8-4444-BA14-B0D2E7854863}
MC_INTERFACE_IID(IEncoderConfig, 0x512FF12D, 0xE2F8, 0x4444, 0xBA, 0x14, 0xB0, 0xD2, 0xE7, 0x85, 0x48, 0x63);
struct IEncoderConfig : public IUnknown {
  STDMETHOD_(BYTE*, GetExtraDataPointer)() = 0;
  STDMETHOD_(BYTE*, GetConfigPointer)() = 0;
  STDMETHOD_(BOOL, HasExtraData)() = 0;
  // The type's format block becomes the configuration; null clears it. Reopens the encoder.
  STDMETHOD(SetConfig)(const AM_MEDIA_TYPE* type) = 0;
  // A CoTaskMemAlloc copy; S_FALSE with null and 0 when there is none.
  STDMETHOD(GetConfig)(BYTE** config, ULONG* size) = 0;
  // Called before opening when no extra data is stored.
  STDMETHOD(PrepareExtraData)() = 0;
  STDMETHOD(GetExtraData)(BYTE** data, ULONG* size) = 0;
  STDMETHOD(SetExtraData)(const BYTE* data, ULONG size) = 0;
};
