// AVI Decompressor: decodes compressed video (by FOURCC) into RGB or YUV pictures.
#pragma once

#include <DirectShow/BaseClasses/CTransformFilter.h>
#include <Media/VideoDecoder.h>

class CAviDecompressor : public CTransformFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  explicit CAviDecompressor(LPUNKNOWN pUnk);
  // The same decoder registered under another class: the video decoder that playback graphs prefer.
  static CUnknown* WINAPI CreateVideoDecoder(LPUNKNOWN pUnk, HRESULT* phr);

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }

  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  // A frame may complete no picture or several.
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT EndFlush() override;

 protected:
  CAviDecompressor(LPCWSTR name, LPUNKNOWN pUnk, REFCLSID clsid);

 private:
  HRESULT DeliverFrames();

  mcmedia::VideoDecoder m_decoder;
  std::vector<mcmedia::VideoFrame> m_frames;
  REFERENCE_TIME m_frameTime = 0;
  bool m_discontinuity = true;
};
