// Output pin of the multi-pin filter base; delivers through a queue thread of its own.
#pragma once

#include <DirectShow/BaseClasses/CBaseOutputPin.h>
#include <DirectShow/BaseClasses/COutputQueue.h>

class CMultiInOutFilterBase;

// Hands the connection steps to the filter and puts a COutputQueue between the filter and the
// connected input pin, so a slow receiver need not hold up the thread that delivers.
class CMixerOutputPin : public CBaseOutputPin {
 public:
  CMixerOutputPin(LPCTSTR objectName, CMultiInOutFilterBase* filter, HRESULT* phr, LPCWSTR name, int id);
  ~CMixerOutputPin() override;

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pin) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Deliver(IMediaSample* sample) override;
  // End of stream must stay behind the samples already queued. Sent past the queue, it would reach
  // the receiver before the last data.
  HRESULT DeliverEndOfStream() override;
  // Unlike end of stream, a flush has to overtake queued samples, since its purpose is to discard
  // them and free a blocked receiver.
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  STDMETHODIMP Notify(IBaseFilter* sender, Quality q) override;

  virtual BOOL ExposesInterface(REFIID riid);
  virtual BOOL HasPropertyPages();
  virtual HRESULT GetPages(CLSID** pages, ULONG* count);

  int Id() const { return m_id; }
  void SetFree(BOOL free) { m_free = free; }
  BOOL IsFree() const { return m_free; }

 protected:
  CMultiInOutFilterBase* m_multiFilter;
  int m_id;
  // Null until a queue is made; a COutputQueue is built for one receiving pin, so it needs a
  // connection first.
  COutputQueue* m_queue = nullptr;
  BOOL m_free = FALSE;
  BOOL m_endOfStreamSent = FALSE;
};
