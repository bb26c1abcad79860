// Video compressor on libavcodec (Motion JPEG or MPEG-4 Part 2): uncompressed pictures in,
// compressed frames out with a VideoInfo type an AVI writer takes. Derived encoders change the
// settings and the output type.
#pragma once

#include <DirectShow/BaseClasses/CTransformFilter.h>
#include <Media/VideoEncoder.h>

class CVideoCompressor : public CTransformFilter {
 public:
  static CUnknown* WINAPI CreateMjpeg(LPUNKNOWN pUnk, HRESULT* phr);
  static CUnknown* WINAPI CreateMpeg4(LPUNKNOWN pUnk, HRESULT* phr);
  CVideoCompressor(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, mcmedia::VideoCodec codec);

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
  virtual void Configure(mcmedia::VideoEncoderSettings*) {}
  // The output type once the input is known (the probe encoder is open).
  virtual void MakeOutputType(const mcmedia::VideoEncoderSettings& settings, const mcmedia::VideoEncoder& probe,
                              REFERENCE_TIME frameTime);

  CMediaType m_outputType;  // made when the input connects

 private:
  bool SettingsOf(const CMediaType& input, mcmedia::VideoEncoderSettings* settings, REFERENCE_TIME* frameTime);
  HRESULT DeliverPackets();

  mcmedia::VideoCodec m_codec;
  mcmedia::VideoEncoder m_encoder;
  std::vector<mcmedia::EncodedPacket> m_packets;
  REFERENCE_TIME m_frameTime = 0;
  REFERENCE_TIME m_nextStart = 0;
};
