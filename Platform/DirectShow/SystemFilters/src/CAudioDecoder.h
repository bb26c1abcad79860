// Audio decoder: decodes compressed audio (by wave format tag, with its codec data after the
// format) into 16-bit PCM of the same rate, with at most two channels.
#pragma once

#include <DirectShow/BaseClasses/CTransformFilter.h>

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

class CAudioDecoder : public CTransformFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  explicit CAudioDecoder(LPUNKNOWN pUnk);
  ~CAudioDecoder() override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }

  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  // A packet may complete no block or several.
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT EndFlush() override;

 private:
  void Close();
  // Converts and delivers every frame the decoder has ready.
  HRESULT DeliverFrames();

  AVCodecContext* m_context = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  SwrContext* m_resampler = nullptr;
  int m_rate = 0;
  int m_channels = 0;
  // Time of the next sample delivered; restarted by a discontinuity.
  REFERENCE_TIME m_next = -1;
  bool m_discontinuity = true;
  std::vector<uint8_t> m_pcm;
  std::vector<uint8_t> m_input;
};
