// Asked by a filter that completes its work at Stop (the MP4 multiplexer) of the filters feeding it,
// before it stops: whatever they still hold comes downstream while it can be taken.
#pragma once

#include <DirectShow/DShow.h>

// {278F3C99-DA52-4D47-ABDB-A0F585E16914}
MC_INTERFACE_IID(IDrainOutput, 0x278F3C99, 0xDA52, 0x4D47, 0xAB, 0xDB, 0xA0, 0xF5, 0x85, 0xE1, 0x69, 0x14);
struct IDrainOutput : public IUnknown {
  // Delivers everything the filter holds for its output, then the end of the stream; the input
  // takes no more samples until the filter is stopped. S_FALSE when the stream had already ended.
  STDMETHOD(DrainOutput)() = 0;
};
