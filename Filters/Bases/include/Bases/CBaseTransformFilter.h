// One input, one output, one transform call per sample, on the multi-pin base.
#pragma once

#include "CMultiInOutFilterBase.h"

// Narrows the multi-pin base to a filter with one transform step. Only Transform is left pure
// here, because the base's three pure hooks, the two pin creators and ProcessSample, are
// overridden below. The simpler hooks accept by default, so a derived class overrides just the
// steps it wants to restrict.
class CBaseTransformFilter : public CMultiInOutFilterBase {
 public:
  enum : int { kInput = 0, kOutput = 1 };

  CBaseTransformFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr)
      : CMultiInOutFilterBase(name, outer, clsid, phr) {}

  virtual HRESULT CheckOutputFormat(const CMediaType*) { return S_OK; }
  // The default reports success for every position and leaves the type untouched, so an override
  // has to fill the type and also end the list, for example with VFW_S_NO_MORE_ITEMS.
  virtual HRESULT GetOutputMediaType(int, CMediaType*) { return S_OK; }
  // The default sets no allocator properties. An override should call SetProperties and check what
  // the allocator actually granted.
  virtual HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) { return S_OK; }
  virtual HRESULT CheckInputFormat(const CMediaType*) { return S_OK; }
  virtual HRESULT BreakConnect(int) { return S_OK; }
  virtual HRESULT CheckConnect(int, IPin*) { return S_OK; }
  virtual HRESULT CompleteConnect(int, IPin*) { return S_OK; }
  virtual HRESULT SetMediaType(int, const CMediaType*) { return S_OK; }
  // S_OK delivers the output sample, S_FALSE drops it.
  virtual HRESULT Transform(IMediaSample* in, IMediaSample* out) = 0;

  HRESULT CreateInputPins() override;
  HRESULT CreateOutputPins() override;
  HRESULT ProcessSample(CMixerInputPin* pin, IMediaSample* sample) override;
  HRESULT CheckInputType(CMixerInputPin* pin, const CMediaType* type) override;
  HRESULT SetInputType(CMixerInputPin* pin, const CMediaType* type) override;
  HRESULT CheckInputConnect(CMixerInputPin* pin, IPin* other) override;
  HRESULT BreakInputConnect(CMixerInputPin* pin) override;
  HRESULT CompleteInputConnect(CMixerInputPin* pin, IPin* other) override;
  HRESULT CheckOutputType(CMixerOutputPin* pin, const CMediaType* type) override;
  HRESULT SetOutputType(CMixerOutputPin* pin, const CMediaType* type) override;
  HRESULT CheckOutputConnect(CMixerOutputPin* pin, IPin* other) override;
  HRESULT BreakOutputConnect(CMixerOutputPin* pin) override;
  HRESULT CompleteOutputConnect(CMixerOutputPin* pin, IPin* other) override;
  HRESULT GetOutputType(CMixerOutputPin* pin, int position, CMediaType* type) override;
  HRESULT DecideOutputBuffer(CMixerOutputPin* pin, IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
};
