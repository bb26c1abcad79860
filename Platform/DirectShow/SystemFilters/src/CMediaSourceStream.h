// An output pin of the media source: pulls one stream of the file through its own reader on the
// streaming thread; seeking flushes downstream and restarts at the new position.
#pragma once

#include <DirectShow/BaseClasses/CSourceSeeking.h>
#include <DirectShow/BaseClasses/CSourceStream.h>
#include <Media/MediaReader.h>

#include <memory>
#include <string>
#include <vector>

class CMediaSourceStream : public CSourceStream, public CSourceSeeking {
 public:
  enum class Kind { Video, Audio };
  // The reader is opened on the file with only this pin's stream selected.
  CMediaSourceStream(CSource* pFilter, HRESULT* phr, Kind kind, std::unique_ptr<mcmedia::MediaReader> reader);
  ~CMediaSourceStream() override;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return CSourceStream::QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return CSourceStream::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return CSourceStream::Release(); }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT OnThreadStartPlay() override;

 protected:
  HRESULT ChangeStart() override;
  HRESULT ChangeStop() override;
  HRESULT ChangeRate() override;

 private:
  void RestartStreaming();
  HRESULT FillVideo(IMediaSample* pSample);
  HRESULT FillAudio(IMediaSample* pSample);

  Kind m_kind;
  std::unique_ptr<mcmedia::MediaReader> m_reader;
  CCritSec m_seekLock;
  int m_width = 0;
  int m_height = 0;
  REFERENCE_TIME m_frameTime = 0;
  int m_rate = 0;
  int m_channels = 0;
  // Where the stream starts from on the next start of the thread, in file time.
  REFERENCE_TIME m_segmentStart = 0;
  bool m_positioned = true;
  bool m_discontinuity = true;
  // Sound decoded but not yet delivered.
  std::vector<uint8_t> m_pending;
  size_t m_pendingOffset = 0;
  REFERENCE_TIME m_pendingStart = 0;
};
