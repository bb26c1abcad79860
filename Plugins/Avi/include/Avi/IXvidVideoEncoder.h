// Settings interface of the MPEG-4 encoder filter.
#pragma once

#include <Win32/Windows.h>

// {A086EC37-D9AD-4587-A4A6-7658BE0289C6}
MC_INTERFACE_IID(IXvidVideoEncoder, 0xA086EC37, 0xD9AD, 0x4587, 0xA4, 0xA6, 0x76, 0x58, 0xBE, 0x02, 0x89, 0xC6);
struct IXvidVideoEncoder : public IUnknown {
  STDMETHOD(GetBitrate)(int* bitrate) = 0;
  // Bit/s; below 1000 kbit/s. Only while stopped.
  STDMETHOD(SetBitrate)(unsigned int bitrate) = 0;
  STDMETHOD(GetThreads)(int* threads) = 0;
  STDMETHOD(SetThreads)(unsigned int threads) = 0;
  // 0 to 100; above 0 the stream is coded with a fixed quantiser.
  STDMETHOD(SetQuality)(unsigned int quality) = 0;
  STDMETHOD(SetProfile)(int profile) = 0;
  STDMETHOD(SetKeyInterval)(int interval) = 0;
  STDMETHOD(SetMaxBFrames)(unsigned int count) = 0;
  STDMETHOD(SetMotion)(int flags) = 0;
  STDMETHOD(SetVHQ)(int level) = 0;
  STDMETHOD(SetClosedGOP)(int closed) = 0;
  STDMETHOD(SetChromaMotion)(int on) = 0;
  STDMETHOD(SetChromaOpt)(int on) = 0;
};
