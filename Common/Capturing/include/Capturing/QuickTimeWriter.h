// The QuickTime writer filter's codec choice: its current codecs and the installed compressors.
#pragma once

#include <DirectShow/DShow.h>

// {D0C9994A-46F0-4D57-9F04-5BB8AA4A5AE8}
DEFINE_GUID(CLSID_QuickTimeWriter, 0xD0C9994A, 0x46F0, 0x4D57, 0x9F, 0x04, 0x5B, 0xB8, 0xAA, 0x4A, 0x5A, 0xE8);

// One compressor: its FourCC and name.
struct CODEC_INFO {
  DWORD fourCC;
  WCHAR name[200];
};

// {A1F0C3E2-6B5D-4E7A-9C21-3D8E5F4A7B10}
MC_INTERFACE_IID(IEnumCodecs, 0xA1F0C3E2, 0x6B5D, 0x4E7A, 0x9C, 0x21, 0x3D, 0x8E, 0x5F, 0x4A, 0x7B, 0x10);
struct IEnumCodecs : public IUnknown {
  // S_OK and a record from CoTaskMemAlloc (freed by the caller) while records remain.
  STDMETHOD(Next)(ULONG count, CODEC_INFO** info, ULONG* fetched) = 0;
  STDMETHOD(Skip)(ULONG count) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumCodecs** copy) = 0;
};

// {D63BB648-9FB2-4301-8380-82CAE0BA074E}
MC_INTERFACE_IID(IQuickTimeWriter, 0xD63BB648, 0x9FB2, 0x4301, 0x83, 0x80, 0x82, 0xCA, 0xE0, 0xBA, 0x07, 0x4E);
struct IQuickTimeWriter : public IUnknown {
  virtual DWORD STDMETHODCALLTYPE GetAudioCodec() = 0;
  virtual DWORD STDMETHODCALLTYPE GetVideoCodec() = 0;
  // E_INVALIDARG for a compressor that is not installed.
  STDMETHOD(SetAudioCodec)(DWORD fourCC) = 0;
  STDMETHOD(SetVideoCodec)(DWORD fourCC) = 0;
  STDMETHOD(EnumAudioCodecs)(IEnumCodecs** codecs) = 0;
  STDMETHOD(EnumVideoCodecs)(IEnumCodecs** codecs) = 0;
};
