// Base of renderers: one input pin, samples presented on the reference clock, the first sample held
// while paused (the pause completes only then), and EC_COMPLETE once the last sample's time has come.
#pragma once

#include "CAMEvent.h"
#include "CBaseFilter.h"
#include "CBaseInputPin.h"
#include "CPosPassThru.h"

#include <thread>

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
 public:
  CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR Name);

  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP Receive(IMediaSample* pMediaSample) override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  STDMETHODIMP QueryId(LPWSTR* Id) override;

 protected:
  CBaseRenderer* m_pRenderer;
};

class CBaseRenderer : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
  ~CBaseRenderer() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  // A pause from stopped completes when the first sample (or end of stream) arrives.
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME StartTime) override;
  // VFW_S_STATE_INTERMEDIATE while paused without a sample after the time-out.
  STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
  STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  // What a concrete renderer supplies.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  virtual HRESULT DoRenderSample(IMediaSample* pMediaSample) = 0;
  virtual HRESULT SetMediaType(const CMediaType* pmt) { return NOERROR; }
  virtual HRESULT BreakConnect();
  virtual HRESULT CompleteConnect(IPin* pReceivePin) { return NOERROR; }
  // Called once per sample before it waits for its time; the default does nothing.
  virtual void OnReceiveFirstSample(IMediaSample* pMediaSample) {}
  virtual HRESULT OnStartStreaming() { return NOERROR; }
  virtual HRESULT OnStopStreaming() { return NOERROR; }
  virtual void OnRenderStart(IMediaSample* pMediaSample) {}
  virtual void OnRenderEnd(IMediaSample* pMediaSample) {}
  // TRUE: render now; FALSE with a time: wait for the clock. Samples without time go at once.
  virtual HRESULT GetSampleTimes(IMediaSample* pMediaSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime);

  // Called from the input pin.
  virtual HRESULT Receive(IMediaSample* pMediaSample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();

  CRendererInputPin* InputPin() { return m_pInputPin; }
  CCritSec* InterfaceLock() { return &m_InterfaceLock; }
  BOOL IsEndOfStream() { return m_bEOS; }
  BOOL IsEndOfStreamDelivered() {
    CAutoLock cSampleLock(&m_RendererLock);
    return m_bEOSDelivered;
  }
  BOOL IsStreaming() { return m_bStreaming; }
  // Number of samples rendered since the last stop.
  LONG RenderedCount() const { return m_cRendered; }

 protected:
  // Sends EC_COMPLETE (once per run of the stream).
  HRESULT NotifyEndOfStream();
  HRESULT SendEndOfStream();
  void Ready() { m_evComplete.Set(); }
  void NotReady() { m_evComplete.Reset(); }
  BOOL CheckReady() { return m_evComplete.Check(); }
  HRESULT ScheduleSampleLocked();
  void CancelNotification();
  void ClearPendingSample();
  // Ends a pending end-of-stream timer; never called with the renderer lock held.
  void StopEndOfStreamTimer();

  CRendererPosPassThru* m_pPosition = nullptr;
  CAMEvent m_RenderEvent;
  CAMEvent m_ThreadSignal{TRUE};
  CAMEvent m_evComplete{TRUE};
  CAMEvent m_EndOfStreamTimerEvent;
  CAMEvent m_EndOfStreamCancel{TRUE};
  BOOL m_bAbort = FALSE;
  BOOL m_bStreaming = FALSE;
  DWORD_PTR m_dwAdvise = 0;
  IMediaSample* m_pMediaSample = nullptr;
  BOOL m_bEOS = FALSE;
  BOOL m_bEOSDelivered = FALSE;
  CRendererInputPin* m_pInputPin = nullptr;
  CCritSec m_InterfaceLock;
  CCritSec m_RendererLock;
  REFERENCE_TIME m_SignalTime = 0;
  bool m_bSampleScheduled = false;
  LONG m_cRendered = 0;
  std::thread m_EndOfStreamTimer;
  DWORD_PTR m_EndOfStreamAdvise = 0;
};
