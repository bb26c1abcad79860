// Output pin of the File Source (Async): reads of the file on request, in the order asked.
#pragma once

#include <DirectShow/BaseClasses/CBasePin.h>

#include <condition_variable>
#include <deque>
#include <mutex>

class CAsyncFileOutputPin : public CBasePin, public IAsyncReader {
 public:
  CAsyncFileOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, int fd, const CMediaType& type);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  // The pin downstream pulls: it needs no IMemInputPin.
  HRESULT CheckConnect(IPin* pPin) override;

  // IAsyncReader
  STDMETHODIMP RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                IMemAllocator** ppActual) override;
  STDMETHODIMP Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
  STDMETHODIMP WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
  STDMETHODIMP SyncReadAligned(IMediaSample* pSample) override;
  STDMETHODIMP SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
  // Also the IPin flush calls, which an output pin does not otherwise take.
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

 private:
  struct Done {
    IMediaSample* sample;
    DWORD_PTR user;
    HRESULT hr;
  };
  // Reads the sample's byte range (its times); S_FALSE when the file ends inside it.
  HRESULT ReadSample(IMediaSample* pSample);
  LONGLONG FileLength() const;

  int m_fd;
  CMediaType m_type;
  std::mutex m_queueLock;
  std::condition_variable m_queueSignal;
  std::deque<Done> m_done;
  bool m_flushing = false;
};
