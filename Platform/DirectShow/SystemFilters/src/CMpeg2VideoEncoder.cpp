/*
 * Specialises CVideoCompressor for MPEG-2: it fixes the codec, supplies a bit rate and builds the
 * MPEG-2 output type. The base class calls Configure each time it builds encoder settings, so a
 * new rate applies to the next encoder opened and not to one already running.
 */
#include "CMpeg2VideoEncoder.h"

#include <SystemFilters/SystemFilterIds.h>

#include "MediaFormats.h"

namespace {
constexpr LONG kDefaultBitrate = 6000000;
// Main profile at main level.
constexpr LONG kMaxBitrate = 15000000;
constexpr LONG kMinBitrate = 100000;
}  // namespace

CUnknown* WINAPI CMpeg2VideoEncoder::CreateInstance(LPUNKNOWN pUnk, HRESULT*) { return new CMpeg2VideoEncoder(pUnk); }

CMpeg2VideoEncoder::CMpeg2VideoEncoder(LPUNKNOWN pUnk)
    : CVideoCompressor(L"MPEG-2 Video Encoder", pUnk, CLSID_McMpeg2VideoEncoder, mcmedia::VideoCodec::Mpeg2Video),
      m_bitrate(kDefaultBitrate) {}

STDMETHODIMP CMpeg2VideoEncoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMpegVideoEncoderRate) return GetInterface(static_cast<IMpegVideoEncoderRate*>(this), ppv);
  return CVideoCompressor::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMpeg2VideoEncoder::GetBitrate(LONG* bitrate) {
  if (!bitrate) return E_POINTER;
  *bitrate = m_bitrate;
  return S_OK;
}

STDMETHODIMP CMpeg2VideoEncoder::SetBitrate(LONG bitrate) {
  // Both limits are allowed; a refused value leaves the current rate in place.
  if (bitrate < kMinBitrate || bitrate > kMaxBitrate) return E_INVALIDARG;
  m_bitrate = bitrate;
  return S_OK;
}

void CMpeg2VideoEncoder::Configure(mcmedia::VideoEncoderSettings* settings) {
  // Runs last in SettingsOf, so the key interval set here replaces the one derived from
  // put_KeyFrameRate.
  settings->bitRate = m_bitrate;
  // Half a second between key frames at 25 fps, as players expect of MPEG-2.
  settings->keyInterval = 12;
}

void CMpeg2VideoEncoder::MakeOutputType(const mcmedia::VideoEncoderSettings& settings, const mcmedia::VideoEncoder&,
                                        REFERENCE_TIME frameTime) {
  // Built from the settings alone, unlike the base class, which asks the opened encoder for its
  // format.
  sysfilters::MakeMpeg2VideoType(&m_outputType, settings.width, settings.height, frameTime,
                                 static_cast<uint32_t>(settings.bitRate));
}
