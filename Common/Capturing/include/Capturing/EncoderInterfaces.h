// The settings interfaces of the installed and plug-in filters the recording graphs configure,
// as far as the graphs call them.
#pragma once

#include <DirectShow/DShow.h>

// The MPEG-2 video encoder's bit rate (bit/s).
MC_INTERFACE_IID(IMpegVideoEncoderRate, 0x977F15AA, 0xCD39, 0x4035, 0xB7, 0xEE, 0xD2, 0x99, 0xD1, 0x59, 0xCF, 0x24);
struct IMpegVideoEncoderRate : public IUnknown {
  STDMETHOD(GetBitrate)(LONG* bitrate) = 0;
  STDMETHOD(SetBitrate)(LONG bitrate) = 0;
};

// The MPEG audio encoder's bit rate (bit/s).
MC_INTERFACE_IID(IMpegAudioEncoderRate, 0x41EB5D21, 0x2F7D, 0x417D, 0x9A, 0x06, 0x5E, 0xD6, 0xEC, 0x95, 0x37, 0xF3);
struct IMpegAudioEncoderRate : public IUnknown {
  STDMETHOD(GetBitrate)(LONG* bitrate) = 0;
  STDMETHOD(SetBitrate)(LONG bitrate) = 0;
};

// The QuickTime writer's compressors, by FourCC.
MC_INTERFACE_IID(IQuickTimeWriter, 0xD63BB648, 0x9FB2, 0x4301, 0x83, 0x80, 0x82, 0xCA, 0xE0, 0xBA, 0x07, 0x4E);
struct IQuickTimeWriter : public IUnknown {
  STDMETHOD_(DWORD, GetAudioCodec)() = 0;
  STDMETHOD_(DWORD, GetVideoCodec)() = 0;
  STDMETHOD(SetAudioCodec)(DWORD fourCC) = 0;
  STDMETHOD(SetVideoCodec)(DWORD fourCC) = 0;
};
