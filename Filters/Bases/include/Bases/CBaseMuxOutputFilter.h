// A muxer whose byte stream is the IStream of the pin its "Out" pin is connected to (a file writer).
#pragma once

#include "CBaseMuxerStreamOutFilter.h"

class CBaseMuxOutputFilter : public CBaseMuxerStreamOutFilter {
 public:
  CBaseMuxOutputFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr)
      : CBaseMuxerStreamOutFilter(name, outer, clsid, phr) {}

  HRESULT CreateOutputPins() override;
  HRESULT CheckOutputConnect(CMixerOutputPin* pin, IPin* receiver) override;
  HRESULT BreakOutputConnect(CMixerOutputPin* pin) override;
  HRESULT GetOutputType(CMixerOutputPin* pin, int position, CMediaType* type) override;
  HRESULT DecideOutputBuffer(CMixerOutputPin* pin, IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
  HRESULT OnStartStreaming() override;
  HRESULT EndOfAllStreams() override;
};
