// Settings interfaces of the audio encoder filters.
#pragma once

#include <Win32/Windows.h>

// {A9768614-63F1-497A-A95B-D80717564F9A}
MC_INTERFACE_IID(IMP3EncoderSettings, 0xA9768614, 0x63F1, 0x497A, 0xA9, 0x5B, 0xD8, 0x07, 0x17, 0x56, 0x4F, 0x9A);
struct IMP3EncoderSettings : public IUnknown {
  // Bit/s.
  STDMETHOD(GetBitrate)(int* bitrate) = 0;
  // Bit/s (above 1000) or kbit/s; only while stopped.
  STDMETHOD(SetBitrate)(int bitrate) = 0;
  // 0 stereo, 1 joint stereo, 2 mono.
  STDMETHOD(GetChannelMode)(int* mode) = 0;
  STDMETHOD(SetChannelMode)(int mode) = 0;
};

// {4790EEE1-6841-4077-968F-E0DA55D3C14E}
MC_INTERFACE_IID(IAC3EncoderSettings, 0x4790EEE1, 0x6841, 0x4077, 0x96, 0x8F, 0xE0, 0xDA, 0x55, 0xD3, 0xC1, 0x4E);
struct IAC3EncoderSettings : public IUnknown {
  STDMETHOD(GetBitrate)(int* bitrate) = 0;
  STDMETHOD(SetBitrate)(int bitrate) = 0;
};
