// MPEG audio encoder: 16-bit PCM in, MPEG-1 Layer 2 frames out, at the bit rate set through
// IMpegAudioEncoderRate.
#pragma once

#include <SystemFilters/MpegEncoderInterfaces.h>

#include <atomic>

#include "CAudioCompressor.h"

class CMpegAudioEncoder : public CAudioCompressor, public IMpegAudioEncoderRate {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  explicit CMpegAudioEncoder(LPUNKNOWN pUnk);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMpegAudioEncoderRate
  STDMETHODIMP GetBitrate(LONG* bitrate) override;
  STDMETHODIMP SetBitrate(LONG bitrate) override;

 protected:
  void Configure(mcmedia::AudioEncoderSettings* settings) override;

 private:
  std::atomic<LONG> m_bitrate;
};
