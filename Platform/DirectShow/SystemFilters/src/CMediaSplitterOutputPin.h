// One stream of the media splitter: compressed packets in the stream's own media type, delivered
// through a queue of their own so that one blocked stream does not hold up the other.
#pragma once

#include <DirectShow/BaseClasses/CBaseOutputPin.h>
#include <DirectShow/BaseClasses/COutputQueue.h>
#include <DirectShow/BaseClasses/CSourceSeeking.h>

#include <memory>

class CMediaSplitter;

// Seeking on a pin moves the whole splitter: every stream is flushed and read again from the new start.
class CMediaSplitterOutputPin : public CBaseOutputPin, public CSourceSeeking {
 public:
  CMediaSplitterOutputPin(CMediaSplitter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName, const CMediaType& mt,
                          int streamIndex, long bufferSize, long bufferCount, REFERENCE_TIME duration);
  ~CMediaSplitterOutputPin() override;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return CBaseOutputPin::QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return CBaseOutputPin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return CBaseOutputPin::Release(); }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  int StreamIndex() const { return m_streamIndex; }
  // Copies one packet into a sample and queues it; blocks while every sample is downstream.
  HRESULT DeliverPacket(const void* data, size_t size, REFERENCE_TIME start, REFERENCE_TIME stop, bool syncPoint,
                        bool discontinuity);
  void DeliverEOS();
  // Lets a delivery blocked on the allocator give up.
  void ReleaseWaiters();
  // Around a seek: the queue and downstream drop what they hold; samples can be taken again.
  void BeginFlushing();
  void EndFlushing(REFERENCE_TIME start, REFERENCE_TIME stop);
  // Another pin's seek moved the splitter: this pin reports the same positions.
  void SetPositionsQuietly(REFERENCE_TIME start, REFERENCE_TIME stop);

 protected:
  HRESULT ChangeStart() override;
  HRESULT ChangeStop() override;
  HRESULT ChangeRate() override;

 private:
  // The splitter takes this pin's positions; restart reads again from the start.
  HRESULT MoveSplitter(bool restart);

  CMediaType m_type;
  int m_streamIndex;
  long m_bufferSize;
  long m_bufferCount;
  CMediaSplitter* m_splitter;
  CCritSec m_seekLock;
  CCritSec m_queueLock;
  std::unique_ptr<COutputQueue> m_queue;
};
