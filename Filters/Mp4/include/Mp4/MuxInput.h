// Input pin of the MP4 multiplexer: one track of the movie, with stream control and a copy path
// for upstream pools too small to be held while chunks wait.
#pragma once

#include <DirectShow/BaseClasses/CBaseInputPin.h>
#include <Mp4/MuxAllocator.h>
#include <Mp4/Track.h>

#include <atomic>

class Mpeg4Mux;

class MuxInput : public CBaseInputPin, public IAMStreamControl {
 public:
  MuxInput(Mpeg4Mux* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name, int index);
  ~MuxInput() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  STDMETHODIMP StartAt(const REFERENCE_TIME* ptStart, DWORD dwCookie) override;
  STDMETHODIMP StopAt(const REFERENCE_TIME* ptStop, BOOL bSendExtra, DWORD dwCookie) override;
  STDMETHODIMP GetInfo(AM_STREAM_INFO* pInfo) override;

  int Index() const { return m_index; }
  bool CopiesSamples() const { return m_pCopyAllocator != nullptr; }

  static HRESULT CopySample(IMediaSample* source, IMediaSample* destination);

 private:
  bool ShouldDiscard(IMediaSample* sample, MP4Writer::Track* track);
  // The track of this run (null while stopped); streaming calls work on this copy.
  std::shared_ptr<MP4Writer::Track> CurrentTrack();

  Mpeg4Mux* m_pMux;
  int m_index;
  CCritSec m_trackLock;  // guards m_track, which Stop resets while samples may still arrive
  std::shared_ptr<MP4Writer::Track> m_track;
  AM_STREAM_INFO m_streamInfo{};
  CCritSec m_pinLock;
  IMemAllocator* m_pCopyAllocator = nullptr;
  long m_upstreamBuffers = 0;
  // Upstream samples held by chunks now.
  std::shared_ptr<std::atomic<long>> m_held = std::make_shared<std::atomic<long>>(0);
};
