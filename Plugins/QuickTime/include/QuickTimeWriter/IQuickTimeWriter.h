// The QuickTime writer's codec choice: the compressors of the next recording by four-character code,
// and enumerations of the installed image compressors and audio encoders.
#pragma once

#include <DirectShow/DShow.h>

// One entry of an enumeration (allocated with CoTaskMemAlloc, freed by the caller).
#pragma pack(push, 1)
struct CODEC_INFO {
  DWORD dwCode;           // the component's subtype; 'NONE' for uncompressed audio
  uint16_t szName[200];   // UTF-16, zero-filled
};
#pragma pack(pop)
static_assert(sizeof(CODEC_INFO) == 404, "CODEC_INFO is 404 bytes");

const DWORD kCodecNone = 0x4E4F4E45;  // 'NONE'

// {52314388-4AB6-4988-9017-C388EC7C52BA}
MC_INTERFACE_IID(IEnumCodecs, 0x52314388, 0x4AB6, 0x4988, 0x90, 0x17, 0xC3, 0x88, 0xEC, 0x7C, 0x52, 0xBA);
struct IEnumCodecs : public IUnknown {
  STDMETHOD(Next)(ULONG count, CODEC_INFO** codecs, ULONG* fetched) = 0;
  STDMETHOD(Skip)(ULONG count) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumCodecs** clone) = 0;
};

// {D63BB648-9FB2-4301-8380-82CAE0BA074E}
MC_INTERFACE_IID(IQuickTimeWriter, 0xD63BB648, 0x9FB2, 0x4301, 0x83, 0x80, 0x82, 0xCA, 0xE0, 0xBA, 0x07, 0x4E);
struct IQuickTimeWriter : public IUnknown {
  // Plain codes, not HRESULTs; an audio code of 0 means uncompressed.
  STDMETHOD_(DWORD, GetAudioCodec)() = 0;
  STDMETHOD_(DWORD, GetVideoCodec)() = 0;
  STDMETHOD(SetAudioCodec)(DWORD code) = 0;
  STDMETHOD(SetVideoCodec)(DWORD code) = 0;
  STDMETHOD(EnumAudioCodecs)(IEnumCodecs** codecs) = 0;
  STDMETHOD(EnumVideoCodecs)(IEnumCodecs** codecs) = 0;
};
