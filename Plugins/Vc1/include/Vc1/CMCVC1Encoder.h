// "Brix VC1 Video Encoder": the VC-1 encoder filter for the advanced profile by default.
#pragma once

#include "CVC1EncoderFilter.h"

// {85180566-5281-4D7A-B6E1-928873AE91A4}
DEFINE_GUID(CLSID_MCVC1Encoder, 0x85180566, 0x5281, 0x4D7A, 0xB6, 0xE1, 0x92, 0x88, 0x73, 0xAE, 0x91, 0xA4);

class CMCVC1Encoder : public CVC1EncoderFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CMCVC1Encoder(LPUNKNOWN outer, HRESULT* phr);
};
