// One stream of the media splitter: compressed packets in the stream's own media type, delivered
// through a queue of their own so that one blocked stream does not hold up the other.
#pragma once

#include <DirectShow/BaseClasses/CBaseOutputPin.h>
#include <DirectShow/BaseClasses/COutputQueue.h>

#include <memory>

class CMediaSplitterOutputPin : public CBaseOutputPin {
 public:
  CMediaSplitterOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName, const CMediaType& mt,
                          int streamIndex, long bufferSize, long bufferCount);
  ~CMediaSplitterOutputPin() override;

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

 private:
  CMediaType m_type;
  int m_streamIndex;
  long m_bufferSize;
  long m_bufferCount;
  CCritSec m_queueLock;
  std::unique_ptr<COutputQueue> m_queue;
};
