// MPEG-2 video encoder: uncompressed pictures (YUY2 among them) in, an MPEG-2 elementary stream
// with its headers in band out, at the bit rate set through IMpegVideoEncoderRate.
#pragma once

#include <SystemFilters/MpegEncoderInterfaces.h>

#include <atomic>

#include "CVideoCompressor.h"

class CMpeg2VideoEncoder : public CVideoCompressor, public IMpegVideoEncoderRate {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  explicit CMpeg2VideoEncoder(LPUNKNOWN pUnk);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMpegVideoEncoderRate
  STDMETHODIMP GetBitrate(LONG* bitrate) override;
  STDMETHODIMP SetBitrate(LONG bitrate) override;

 protected:
  void Configure(mcmedia::VideoEncoderSettings* settings) override;
  void MakeOutputType(const mcmedia::VideoEncoderSettings& settings, const mcmedia::VideoEncoder& probe,
                      REFERENCE_TIME frameTime) override;

 private:
  std::atomic<LONG> m_bitrate;
};
