// Settings interface of the VC-1 encoder filters.
#pragma once

#include <DirectShow/DShow.h>

MC_INTERFACE_IID(IVC1Encoder, 0x595C005C, 0xAEB5, 0x48A1, 0x94, 0x82, 0xC6, 0x0A, 0x29, 0xE8, 0x7A, 0x2C);
// Setters store the value and discard an existing engine, so it is rebuilt from the new settings;
// with an engine present and the filter not stopped they return VFW_E_NOT_STOPPED. Getters return
// E_POINTER for a null pointer.
struct IVC1Encoder : public IUnknown {
  STDMETHOD(GetBitrate)(int* value) = 0;
  // In kbit/s; must be above 0.
  STDMETHOD(SetBitrate)(int value) = 0;
  STDMETHOD(GetParam2)(int* value) = 0;
  STDMETHOD(SetParam2)(int value) = 0;
  STDMETHOD(GetBitrateFloor)(int* value) = 0;
  // Nonzero makes the automatic bitrate the minimum.
  STDMETHOD(SetBitrateFloor)(int value) = 0;
  STDMETHOD(GetProfile)(int* value) = 0;
  // Takes 1, 2 or -1 for automatic; 0 is stored as 1.
  STDMETHOD(SetProfile)(int value) = 0;
  STDMETHOD(GetLevel)(int* value) = 0;
  // Takes 0 to 5, or -1 for automatic.
  STDMETHOD(SetLevel)(int value) = 0;
  STDMETHOD(GetParam6)(int* value) = 0;
  STDMETHOD(SetParam6)(int value) = 0;
  STDMETHOD(GetParam7)(int* value) = 0;
  STDMETHOD(SetParam7)(int value) = 0;
  STDMETHOD(GetParam8)(unsigned short* value) = 0;
  STDMETHOD(SetParam8)(unsigned short value) = 0;
  STDMETHOD(GetThreads)(int* value) = 0;
  STDMETHOD(SetThreads)(int value) = 0;
  STDMETHOD(GetParam10)(int* value) = 0;
  STDMETHOD(SetParam10)(int value) = 0;
  STDMETHOD(GetParam11)(int* value) = 0;
  STDMETHOD(SetParam11)(int value) = 0;
  STDMETHOD(GetGOP)(int* keyDistance, int* bFrames) = 0;
  // Either pointer may be null to leave that value alone, but not both.
  STDMETHOD(SetGOP)(const int* keyDistance, const int* bFrames) = 0;
  STDMETHOD(GetParam13)(int* value) = 0;
  STDMETHOD(SetParam13)(int value) = 0;
  STDMETHOD(GetParam14)(int* value) = 0;
  STDMETHOD(SetParam14)(int value) = 0;
  STDMETHOD(GetParam15)(int* value) = 0;
  STDMETHOD(SetParam15)(int value) = 0;
  STDMETHOD(GetParam16)(int* value) = 0;
  STDMETHOD(SetParam16)(int value) = 0;
  STDMETHOD(GetParam17)(int* value) = 0;
  STDMETHOD(SetParam17)(int value) = 0;
  STDMETHOD(GetInStreamHeaders)(int* value) = 0;
  STDMETHOD(SetInStreamHeaders)(int value) = 0;
};
