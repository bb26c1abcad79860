// The pins of the base muxer: inputs that copy samples into the interleaver, and the output that
// connects to a downstream pin offering IStream (everything is written through that stream).
#pragma once

#include <DirectShow/BaseClasses/CBaseInputPin.h>
#include <DirectShow/BaseClasses/CBaseOutputPin.h>

class CBaseMux;
class CMuxInterStream;

class CBaseMuxInputPin : public CBaseInputPin {
 public:
  CBaseMuxInputPin(CBaseMux* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;

  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  LONG Index() const { return m_index; }
  void SetIndex(LONG index) { m_index = index; }
  CMuxInterStream* Stream() const { return m_stream; }
  // Set by the filter when a run starts (with the run's fresh per-input state) and cleared at stop.
  void SetStream(CMuxInterStream* stream);

 private:
  // Waits in 20 ms steps for room in the stream's queue; FALSE on flushing, stopping or the stop event.
  BOOL WaitForRoom();
  // The time-stamp repair of H.264 inputs whose encoder stamps every sample 0.
  void RepairTimes(REFERENCE_TIME* start);

  CBaseMux* m_filter;
  LONG m_index = 0;
  CMuxInterStream* m_stream = nullptr;
  // Per input and per run: samples still to drop after a discontinuity, and the repair state.
  int m_resync = 0;
  REFERENCE_TIME m_repairLast = -1;
  REFERENCE_TIME m_repairDuration = 0;
  BOOL m_repairActive = FALSE;
};

class CBaseMuxOutputPin : public CBaseOutputPin {
 public:
  CBaseMuxOutputPin(CBaseMux* filter, CCritSec* lock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* request) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  STDMETHODIMP Notify(IBaseFilter*, Quality) override { return S_OK; }

 private:
  CBaseMux* m_filter;
};
