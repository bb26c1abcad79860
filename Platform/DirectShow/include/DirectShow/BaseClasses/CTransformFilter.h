// A filter with one input and one output that copies each sample through Transform.
#pragma once

#include "CBaseInputPin.h"
#include "CBaseOutputPin.h"
#include "CPosPassThru.h"

// Connects one input pin to one output pin and leaves the actual conversion to a derived filter.
// Samples, end of stream, flushes and segments arrive at the input pin, which calls the filter's
// streaming methods; those use Transform and the output pin to pass results on. Connection and
// type questions also go from either pin to the filter, through hooks that carry the pin's
// direction. The pins and the filter share the filter's two locks and its protected state.
class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
 public:
  CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);

  STDMETHODIMP QueryId(LPWSTR* Id) override;
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT CheckMediaType(const CMediaType* mtIn) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  HRESULT CheckStreaming() override;

  // Returns the pin's own m_mt, not a copy, so a change made through the reference changes the
  // type the pin holds.
  CMediaType& CurrentMediaType() { return m_mt; }

 protected:
  CTransformFilter* m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
 public:
  CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);
  ~CTransformOutputPin() override;

  DECLARE_IUNKNOWN
  // Answers IMediaSeeking by passing it upstream.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP QueryId(LPWSTR* Id) override;

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
  // Offered only once the input is connected.
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT CheckMediaType(const CMediaType* mtOut) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  // Quality messages run against the data: the downstream side sends them to this output pin, and
  // AlterQuality is the filter's chance to act on them.
  STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

  CMediaType& CurrentMediaType() { return m_mt; }

 protected:
  CTransformFilter* m_pTransformFilter;
  // Null in a new pin; held as a plain IUnknown, the form in which CreatePosPassThru hands out a
  // pass-through.
  IUnknown* m_pPosition = nullptr;
};

class CTransformFilter : public CBaseFilter {
 public:
  CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid);
  ~CTransformFilter() override;

  // Fixed at two, so a derived filter with more pins must override this and GetPin together.
  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  // Must recognise the names that both pins give in QueryId, or a pin cannot be found again by its
  // stored name.
  STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  // What a concrete transform supplies.
  virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) = 0;
  virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
  // Judges a pair of types, whereas CheckInputType sees the input type alone and so can answer
  // before any output type is known.
  virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) = 0;
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;

  // Optional hooks.
  virtual HRESULT StartStreaming() { return NOERROR; }
  virtual HRESULT StopStreaming() { return NOERROR; }
  // S_FALSE means the filter did not deal with the message itself; it is still a success code, so
  // SUCCEEDED does not tell it from NOERROR.
  virtual HRESULT AlterQuality(Quality q) { return S_FALSE; }
  virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) { return NOERROR; }
  // The default accepts any pin; an override uses dir to tell which side is being connected.
  virtual HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pPin) { return NOERROR; }
  virtual HRESULT BreakConnect(PIN_DIRECTION dir) { return NOERROR; }
  virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) { return NOERROR; }

  // Streaming, called from the input pin.
  virtual HRESULT Receive(IMediaSample* pSample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

  CCritSec* pStateLock() { return &m_csFilter; }
  CCritSec* pReceiveLock() { return &m_csReceive; }
  // Returns the stored pointer and creates nothing, so it is null until the pins have been made.
  CTransformInputPin* InputPin() { return m_pInput; }
  CTransformOutputPin* OutputPin() { return m_pOutput; }

 protected:
  // Gets an output buffer and copies the input sample's times and flags onto it.
  virtual HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample);

  BOOL m_bEOSDelivered = FALSE;
  BOOL m_bSampleSkipped = FALSE;
  BOOL m_bQualityChanged = FALSE;
  CCritSec m_csFilter;
  // Separate from m_csFilter, so streaming work and state changes can be guarded independently.
  CCritSec m_csReceive;

  friend class CTransformInputPin;
  friend class CTransformOutputPin;
  CTransformInputPin* m_pInput = nullptr;
  CTransformOutputPin* m_pOutput = nullptr;
};
