#pragma once
#include <DirectShow/DShow.h>

// Settings record of the video encoders (18 fields).
struct EncoderParams
{
    LONG reserved[5];     // stored, compared and returned
    LONG preset;          // 0 balanced, 1 best quality, 2 best speed, 3 none
    LONG width;           // 0 = input width
    LONG height;          // 0 = input height
    LONG profile;
    LONG level;
    LONG gopSize;
    LONG referenceDistance;
    LONG slices;
    LONG rateControl;
    LONG bitrate;         // kbps
    LONG reserved2;
    LONG pictureStructure; // 1 progressive, 2 top field first, 4 bottom field first
    LONG targetUsage;
};

// Run-time statistics (9 fields).
struct EncoderStatistics
{
    LONG zero;
    LONG width;
    LONG height;
    LONG frameRateX100;
    LONG aspectX;
    LONG aspectY;
    LONG measuredBitrate; // bits per second
    LONG frameCount;
    LONG targetBitrate;   // bits per second
};

// {4CBE79AB-EEDA-4AB6-B8F2-80286BEDAC4A}
MC_INTERFACE_IID(IConfigureVideoEncoder, 0x4CBE79AB, 0xEEDA, 0x4AB6, 0xB8, 0xF2, 0x80, 0x28, 0x6B, 0xED, 0xAC, 0x4A);
struct IConfigureVideoEncoder : public IUnknown
{
    STDMETHOD(SetParams)(EncoderParams* params) = 0;
    STDMETHOD(GetParams)(EncoderParams* params) = 0;
    STDMETHOD(GetRunTimeStatistics)(EncoderStatistics* statistics) = 0;
    STDMETHOD(GetTargetKbps)(USHORT* kbps) = 0;
    STDMETHOD(SetTargetKbps)(USHORT kbps) = 0;
    STDMETHOD(GetTimingMode)(LONG* mode) = 0;
    STDMETHOD(SetTimingMode)(LONG mode) = 0;
};

// {46F60C41-6809-432E-8D0E-293C34DECFDD}
MC_INTERFACE_IID(IConfigureH264Encoder, 0x46F60C41, 0x6809, 0x432E, 0x8D, 0x0E, 0x29, 0x3C, 0x34, 0xDE, 0xCF, 0xDD);
struct IConfigureH264Encoder : public IConfigureVideoEncoder
{
};
