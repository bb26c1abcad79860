// "Brix VMW9 Video Encoder": the VC-1 encoder filter for the main profile by default.
#pragma once

#include "CVC1EncoderFilter.h"

// {371207AB-EF84-4138-825D-2EF9B9B20135}
DEFINE_GUID(CLSID_MCWMV9Encoder, 0x371207AB, 0xEF84, 0x4138, 0x82, 0x5D, 0x2E, 0xF9, 0xB9, 0xB2, 0x01, 0x35);

class CMCWMV9Encoder : public CVC1EncoderFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CMCWMV9Encoder(LPUNKNOWN outer, HRESULT* phr);
};
