/*
 * Specialises CAudioCompressor for MPEG Layer 2 by supplying a bit rate from a fixed table.
 * SetBitrate stores a rate from that table, and Configure copies it into the encoder settings,
 * lowered for mono where needed.
 */
#include "CMpegAudioEncoder.h"

#include <SystemFilters/SystemFilterIds.h>

namespace {
// The rates of MPEG-1 Layer 2, bit/s.
constexpr LONG kRates[] = {32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000,
                           320000, 384000};
constexpr LONG kDefaultBitrate = 192000;
}  // namespace

CUnknown* WINAPI CMpegAudioEncoder::CreateInstance(LPUNKNOWN pUnk, HRESULT*) { return new CMpegAudioEncoder(pUnk); }

CMpegAudioEncoder::CMpegAudioEncoder(LPUNKNOWN pUnk)
    : CAudioCompressor(L"MPEG Audio Encoder", pUnk, CLSID_McMpegAudioEncoder, mcmedia::AudioCodec::Mp2),
      m_bitrate(kDefaultBitrate) {}

STDMETHODIMP CMpegAudioEncoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMpegAudioEncoderRate) return GetInterface(static_cast<IMpegAudioEncoderRate*>(this), ppv);
  return CAudioCompressor::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMpegAudioEncoder::GetBitrate(LONG* bitrate) {
  if (!bitrate) return E_POINTER;
  *bitrate = m_bitrate;
  return S_OK;
}

STDMETHODIMP CMpegAudioEncoder::SetBitrate(LONG bitrate) {
  // Any rate the layer knows; one between two of them takes the lower.
  LONG chosen = 0;
  // The table ascends, so the last match is the highest rate not above the request: 100000 gives
  // 96000. A request of 20000 matches nothing and is refused; 400000 is refused too, not lowered
  // to 384000.
  for (LONG rate : kRates)
    if (rate <= bitrate) chosen = rate;
  if (!chosen || bitrate > kRates[sizeof(kRates) / sizeof(kRates[0]) - 1]) return E_INVALIDARG;
  m_bitrate = chosen;
  return S_OK;
}

void CMpegAudioEncoder::Configure(mcmedia::AudioEncoderSettings* settings) {
  // One channel carries at most 192 kbit/s.
  const LONG rate = m_bitrate;
  // Mono at 256000 is encoded at 192000, while GetBitrate still returns 256000.
  settings->bitRate = settings->channels == 1 && rate > 192000 ? 192000 : rate;
}
