// Settings of the muxer filter base.
#pragma once

#include <DirectShow/DShow.h>

// {AB9D00B3-0AF5-43A7-BFC6-C5DF2C56714B}
MC_INTERFACE_IID(IMuxerConfig, 0xAB9D00B3, 0x0AF5, 0x43A7, 0xBF, 0xC6, 0xC5, 0xDF, 0x2C, 0x56, 0x71, 0x4B);
struct IMuxerConfig : public IUnknown {
  STDMETHOD(GetWriteWhilePaused)(LONG* value) = 0;
  STDMETHOD(SetWriteWhilePaused)(LONG value) = 0;
};
