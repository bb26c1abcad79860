// Video compressor on libavcodec (Motion JPEG or MPEG-4 Part 2): uncompressed pictures in,
// compressed frames out with a VideoInfo type an AVI writer takes. Its quality and key-frame rate
// (IAMVideoCompression) are edited on its settings page and apply from the next start. Derived
// encoders change the settings and the output type.
#pragma once

#include <DirectShow/BaseClasses/CTransformFilter.h>
#include <Media/VideoEncoder.h>

class CVideoCompressor : public CTransformFilter, public IAMVideoCompression, public ISpecifyPropertyPages {
 public:
  static CUnknown* WINAPI CreateMjpeg(LPUNKNOWN pUnk, HRESULT* phr);
  static CUnknown* WINAPI CreateMpeg4(LPUNKNOWN pUnk, HRESULT* phr);
  CVideoCompressor(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, mcmedia::VideoCodec codec);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IAMVideoCompression: quality 0.0 (smallest) to 1.0 (best), key frames every so many frames
  // (0: the first only, as far as the encoder allows; Motion JPEG pictures are all key frames).
  // Negative values go back to the defaults.
  STDMETHODIMP put_KeyFrameRate(LONG KeyFrameRate) override;
  STDMETHODIMP get_KeyFrameRate(LONG* pKeyFrameRate) override;
  STDMETHODIMP put_PFramesPerKeyFrame(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_PFramesPerKeyFrame(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Quality(double Quality) override;
  STDMETHODIMP get_Quality(double* pQuality) override;
  STDMETHODIMP put_WindowSize(ULONGLONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_WindowSize(ULONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetInfo(LPWSTR pszVersion, int* pcbVersion, LPWSTR pszDescription, int* pcbDescription,
                       LONG* pDefaultKeyFrameRate, LONG* pDefaultPFramesPerKey, double* pDefaultQuality,
                       LONG* pCapabilities) override;
  STDMETHODIMP OverrideKeyFrame(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP OverrideFrameSize(LONG, LONG) override { return E_NOTIMPL; }

  // ISpecifyPropertyPages: the settings page.
  STDMETHODIMP GetPages(CAUUID* pPages) override;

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
  CCritSec m_settingsLock;
  double m_quality = -1;    // negative: the default quantiser
  LONG m_keyFrameRate = -1;  // negative: the default interval
  mcmedia::VideoEncoder m_encoder;
  std::vector<mcmedia::EncodedPacket> m_packets;
  REFERENCE_TIME m_frameTime = 0;
  REFERENCE_TIME m_nextStart = 0;
};
