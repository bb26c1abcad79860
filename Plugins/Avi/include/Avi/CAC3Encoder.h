// "Brix AC3 Audio Encoder": PCM or floating-point audio to AC-3 through the Aften calls.
#pragma once

#include <Aften/aften.h>

#include "CAudioEncoderFilter.h"
#include "IEncoderSettings.h"

// {A1174EE6-7A48-4BBA-A710-75DB3ADC58DE}
DEFINE_GUID(CLSID_AC3Encoder, 0xA1174EE6, 0x7A48, 0x4BBA, 0xA7, 0x10, 0x75, 0xDB, 0x3A, 0xDC, 0x58, 0xDE);

// Supplies the codec half of CAudioEncoderFilter: the base buffers PCM and calls MakeContext,
// PrepareInput, EncodeChunk and FlushCodec, while this class owns the Aften context behind them.
class CAC3Encoder : public CAudioEncoderFilter, public IAC3EncoderSettings {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  explicit CAC3Encoder(LPUNKNOWN outer);
  ~CAC3Encoder() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;

  STDMETHODIMP GetBitrate(int* bitrate) override;
  STDMETHODIMP SetBitrate(int bitrate) override;

 protected:
  HRESULT MakeContext(const WAVEFORMATEX& input) override;
  void FreeContext() override;
  bool HasContext() const override { return m_context != nullptr; }
  // Falls back to the setting while no context exists; a setting of 0 means that no rate has been
  // requested.
  int ContextBitrate() const override { return m_context ? m_context->params.bitrate : m_bitrate; }
  // One chunk is exactly one AC-3 frame of 1536 samples per channel: 16-bit stereo gives 4 * 1536
  // = 6144 bytes.
  int ChunkBytes(const WAVEFORMATEX& input) const override { return int(input.nBlockAlign) * A52_SAMPLES_PER_FRAME; }
  int EncodeChunk(BYTE* pcm, int bytes, BYTE* out, int room) override;
  int FlushCodec(BYTE* out, int room) override;
  HRESULT OutputFormat(CMediaType* pmt) override;
  GUID OutputSubtype() const override;
  int OutputBound() const override;
  void PrepareInput(BYTE* pcm, int bytes) override;
  // The count of consumed PCM carries over from one Receive to the next.
  bool ConsumedPerCall() const override { return false; }

 private:
  // Null until MakeContext has fully succeeded; HasContext relies on that.
  AftenContext* m_context = nullptr;
  int m_blockAlign = 4;
  int m_sampleRate = 48000;
};
