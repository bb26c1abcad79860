// MPEG-1 Layer 3 audio compressor on libavcodec: 16-bit PCM in, one MPEG frame a sample out.
// Derived encoders of other MPEG layers change the codec and the settings.
#pragma once

#include <DirectShow/BaseClasses/CTransformFilter.h>
#include <Media/AudioEncoder.h>

class CAudioCompressor : public CTransformFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  explicit CAudioCompressor(LPUNKNOWN pUnk);
  CAudioCompressor(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, mcmedia::AudioCodec codec);

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }

  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;

 protected:
  // Last word on the settings of every encoder opened.
  virtual void Configure(mcmedia::AudioEncoderSettings*) {}

 private:
  bool SettingsOf(const CMediaType& input, mcmedia::AudioEncoderSettings* settings);
  HRESULT DeliverPackets();

  mcmedia::AudioCodec m_codec;
  uint16_t m_formatTag;
  mcmedia::AudioEncoder m_encoder;
  CMediaType m_outputType;
  std::vector<mcmedia::EncodedPacket> m_packets;
  int m_blockAlign = 4;
};
