#pragma once
#include <DirectShow/DShow.h>

// {2717BD97-8937-4895-9628-C4B21674AC6C}
MC_INTERFACE_IID(IAACEncoderSettings, 0x2717BD97, 0x8937, 0x4895, 0x96, 0x28, 0xC4, 0xB2, 0x16, 0x74, 0xAC, 0x6C);
// Bit rate of the AAC encoder in bits per second for all channels.
struct IAACEncoderSettings : public IUnknown
{
    STDMETHOD(GetBitrate)(LONG* bitrate) = 0;
    STDMETHOD(SetBitrate)(LONG bitrate) = 0;
};
