// Output of the AVI Mux: an AVI byte stream, written through the downstream pin's IStream.
#pragma once

#include <Com/Stream.h>
#include <DirectShow/BaseClasses/CBaseOutputPin.h>

class CAviMuxOutputPin : public CBaseOutputPin {
 public:
  CAviMuxOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr);
  ~CAviMuxOutputPin() override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  // The peer must offer IStream.
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

  IStream* Stream() { return m_pStream; }

 private:
  IStream* m_pStream = nullptr;
};
