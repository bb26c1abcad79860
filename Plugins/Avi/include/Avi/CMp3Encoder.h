// "Brix Mpeg III Audio Encoder": 16-bit PCM to MPEG audio Layer III through LAME.
#pragma once

#include "CAudioEncoderFilter.h"
#include "IEncoderSettings.h"

// {B26CAA44-74D8-4389-BDEA-FDF8F15524C1}
DEFINE_GUID(CLSID_Mp3Encoder, 0xB26CAA44, 0x74D8, 0x4389, 0xBD, 0xEA, 0xFD, 0xF8, 0xF1, 0x55, 0x24, 0xC1);

// Declared here so that users of this header don't need LAME's own.
struct lame_global_struct;

// Supplies LAME to CAudioEncoderFilter, which does the buffering, time stamps and delivery.
// Besides the bit rate it adds a channel-mode setting.
class CMp3Encoder : public CAudioEncoderFilter, public IMP3EncoderSettings {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  explicit CMp3Encoder(LPUNKNOWN outer);
  ~CMp3Encoder() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;

  STDMETHODIMP GetBitrate(int* bitrate) override;
  STDMETHODIMP SetBitrate(int bitrate) override;
  STDMETHODIMP GetChannelMode(int* mode) override;
  STDMETHODIMP SetChannelMode(int mode) override;

 protected:
  HRESULT MakeContext(const WAVEFORMATEX& input) override;
  void FreeContext() override;
  bool HasContext() const override { return m_lame != nullptr; }
  int ContextBitrate() const override;
  // A tenth of a second of PCM: 44100 Hz 16-bit stereo has 176400 bytes per second, so a chunk is
  // 17640 bytes. It need not match the MPEG frame size.
  int ChunkBytes(const WAVEFORMATEX& input) const override { return int(input.nAvgBytesPerSec / 10); }
  int EncodeChunk(BYTE* pcm, int bytes, BYTE* out, int room) override;
  int FlushCodec(BYTE* out, int room) override;
  HRESULT OutputFormat(CMediaType* pmt) override;
  GUID OutputSubtype() const override;
  int OutputBound() const override { return 16384; }
  // Unlike the AC-3 encoder, the consumed count starts anew with each Receive.
  bool ConsumedPerCall() const override { return true; }

 private:
  lame_global_struct* m_lame = nullptr;
  // Mono is 3 here but 2 in IMP3EncoderSettings, so values must be translated between the two
  // scales.
  int m_mode = 1;  // LAME: 0 stereo, 1 joint stereo, 3 mono
  int m_blockAlign = 4;
};
