// Input pin of the multi-pin filter base: every step is handed to a hook of the filter.
#pragma once

#include <DirectShow/BaseClasses/CBaseInputPin.h>

#include <atomic>

class CMultiInOutFilterBase;

class CMixerInputPin : public CBaseInputPin {
 public:
  CMixerInputPin(LPCTSTR objectName, CMultiInOutFilterBase* filter, HRESULT* phr, LPCWSTR name, int id);
  ~CMixerInputPin() override;

  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pin) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT CheckStreaming() override;

  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;

  // S_OK lets the sample go on to the filter's ProcessSample.
  virtual HRESULT OnReceive(IMediaSample* sample);
  virtual BOOL ExposesInterface(REFIID riid);
  virtual BOOL HasPropertyPages();
  virtual HRESULT GetPages(CLSID** pages, ULONG* count);

  int Id() const { return m_id; }
  BOOL IsEndOfStream() const { return m_endOfStream; }
  void SetSeeking(BOOL seeking) { m_seeking = seeking; }
  CCritSec* PinLock() { return &m_pinLock; }

 protected:
  CMultiInOutFilterBase* m_multiFilter;
  int m_id;
  BOOL m_seeking = FALSE;
  // Set on the pin's streaming thread, read by the other inputs' threads and the muxers' workers.
  std::atomic<BOOL> m_endOfStream{FALSE};
  BOOL m_sampleDropped = FALSE;
  BOOL m_qualityNotified = FALSE;
  CCritSec m_pinLock;
};
