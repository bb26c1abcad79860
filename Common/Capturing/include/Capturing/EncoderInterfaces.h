// The settings interfaces of the installed and plug-in filters the recording graphs configure,
// as far as the graphs call them.
#pragma once

#include <DirectShow/DShow.h>
#include <SystemFilters/MpegEncoderInterfaces.h>

// The QuickTime writer's compressors, by FourCC.
MC_INTERFACE_IID(IQuickTimeWriter, 0xD63BB648, 0x9FB2, 0x4301, 0x83, 0x80, 0x82, 0xCA, 0xE0, 0xBA, 0x07, 0x4E);
struct IQuickTimeWriter : public IUnknown {
  STDMETHOD_(DWORD, GetAudioCodec)() = 0;
  STDMETHOD_(DWORD, GetVideoCodec)() = 0;
  STDMETHOD(SetAudioCodec)(DWORD fourCC) = 0;
  STDMETHOD(SetVideoCodec)(DWORD fourCC) = 0;
};
