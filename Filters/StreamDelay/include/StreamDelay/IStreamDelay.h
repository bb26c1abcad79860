// Settings of the stream delay filter.
#pragma once

#include <DirectShow/DShow.h>

// {04F01EF6-D010-42F3-95DA-435917B2F1F3}
DEFINE_GUID(CLSID_BrixStreamDelay, 0x04F01EF6, 0xD010, 0x42F3, 0x95, 0xDA, 0x43, 0x59, 0x17, 0xB2, 0xF1, 0xF3);

// {F5A1880D-A951-4059-AFA5-DFFCFCF7625D}
MC_INTERFACE_IID(IStreamDelay, 0xF5A1880D, 0xA951, 0x4059, 0xAF, 0xA5, 0xDF, 0xFC, 0xFC, 0xF7, 0x62, 0x5D);
// Settings for CStreamDelay. It accepts a new delay or queue size only while stopped and a new
// media mask only while its input is unconnected; the getters answer E_POINTER to a null argument.
struct IStreamDelay : public IUnknown {
  STDMETHOD(SetDelay)(LONG milliseconds) = 0;
  STDMETHOD(GetDelay)(LONG* milliseconds) = 0;
  STDMETHOD(SetQueueSize)(LONG records) = 0;
  STDMETHOD(GetQueueSize)(LONG* records) = 0;
  STDMETHOD(SetMediaMask)(DWORD mask) = 0;
  STDMETHOD(GetMediaMask)(DWORD* mask) = 0;
};
