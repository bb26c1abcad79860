// The settings interfaces of the MPEG-2 video encoder and the MPEG audio encoder.
#pragma once

#include <DirectShow/DShow.h>

// The MPEG-2 video encoder's bit rate (bit/s); a new rate applies from the next start.
MC_INTERFACE_IID(IMpegVideoEncoderRate, 0x977F15AA, 0xCD39, 0x4035, 0xB7, 0xEE, 0xD2, 0x99, 0xD1, 0x59, 0xCF, 0x24);
struct IMpegVideoEncoderRate : public IUnknown {
  STDMETHOD(GetBitrate)(LONG* bitrate) = 0;
  STDMETHOD(SetBitrate)(LONG bitrate) = 0;
};

// The MPEG audio encoder's bit rate (bit/s); a new rate applies from the next start.
MC_INTERFACE_IID(IMpegAudioEncoderRate, 0x41EB5D21, 0x2F7D, 0x417D, 0x9A, 0x06, 0x5E, 0xD6, 0xEC, 0x95, 0x37, 0xF3);
struct IMpegAudioEncoderRate : public IUnknown {
  STDMETHOD(GetBitrate)(LONG* bitrate) = 0;
  STDMETHOD(SetBitrate)(LONG bitrate) = 0;
};
