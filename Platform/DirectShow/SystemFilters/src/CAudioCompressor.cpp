/*
 * Encodes 16-bit PCM and sends each encoded packet downstream as a sample of its own. SettingsOf
 * turns an input type into encoder settings when a type is checked, when the output type is worked
 * out and when streaming starts, so the three agree. Receive and EndOfStream let the encoder fill
 * m_packets and DeliverPackets empties it. Packets don't match input samples one to one, which is
 * why Receive is overridden and Transform is not the way through.
 */
#include "CAudioCompressor.h"

#include <SystemFilters/SystemFilterIds.h>

#include "MediaFormats.h"
#include "OutputDelivery.h"

CUnknown* WINAPI CAudioCompressor::CreateInstance(LPUNKNOWN pUnk, HRESULT*) { return new CAudioCompressor(pUnk); }

CAudioCompressor::CAudioCompressor(LPUNKNOWN pUnk)
    : CAudioCompressor(L"MPEG Layer-3 Compressor", pUnk, CLSID_McMp3Compressor, mcmedia::AudioCodec::Mp3) {}

// CheckTransform demands this tag of the output type; a codec other than Mp3 gets 0x50.
CAudioCompressor::CAudioCompressor(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, mcmedia::AudioCodec codec)
    : CTransformFilter(pName, pUnk, clsid), m_codec(codec), m_formatTag(codec == mcmedia::AudioCodec::Mp3 ? 0x55 : 0x50) {}

bool CAudioCompressor::SettingsOf(const CMediaType& input, mcmedia::AudioEncoderSettings* settings) {
  int rate = 0, channels = 0;
  if (!sysfilters::IsPcm16(input, &rate, &channels)) return false;
  // The rates and channel counts MPEG-1 audio knows.
  if (rate != 32000 && rate != 44100 && rate != 48000) return false;
  if (channels < 1 || channels > 2) return false;
  settings->codec = m_codec;
  settings->sampleRate = rate;
  settings->channels = channels;
  settings->bitRate = channels == 1 ? 64000 : 128000;
  // Runs after the defaults are filled in, so a derived class can change any of them. It is also
  // reached from mere type checks, so it may run many times before streaming and should give the
  // same answer each time.
  Configure(settings);
  return true;
}

HRESULT CAudioCompressor::CheckInputType(const CMediaType* mtIn) {
  mcmedia::AudioEncoderSettings settings;
  return SettingsOf(*mtIn, &settings) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioCompressor::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
  if (direction != PINDIR_INPUT) return S_OK;
  mcmedia::AudioEncoderSettings settings;
  if (!SettingsOf(*pmt, &settings)) return VFW_E_TYPE_NOT_ACCEPTED;
  // This encoder is opened only to learn its output format and is never fed. Settings that it
  // rejects therefore fail here, while connecting, and not at the start of streaming.
  mcmedia::AudioEncoder probe;
  mcmedia::MediaStatus st = probe.Open(settings);
  if (!st) return sysfilters::HresultOfStatus(st);
  sysfilters::MakeAudioType(&m_outputType, probe.OutputFormat());
  return S_OK;
}

HRESULT CAudioCompressor::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  mcmedia::WaveFormat out;
  int rate = 0, channels = 0;
  if (!sysfilters::IsPcm16(*mtIn, &rate, &channels) || !sysfilters::WaveFormatOfType(*mtOut, &out))
    return VFW_E_TYPE_NOT_ACCEPTED;
  // There is no resampling or mixing: 44100 Hz stereo in can only be 44100 Hz stereo out.
  return out.formatTag == m_formatTag && static_cast<int>(out.samplesPerSec) == rate && out.channels == channels
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioCompressor::GetMediaType(int iPosition, CMediaType* pmt) {
  if (!m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  *pmt = m_outputType;
  return S_OK;
}

HRESULT CAudioCompressor::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  ALLOCATOR_PROPERTIES want = *pProps, actual{};
  // The largest MPEG-1 audio frame (layer 2 at 384 kbit/s and 32 kHz) is 1728 bytes.
  if (want.cbBuffer < 4096) want.cbBuffer = 4096;
  if (want.cBuffers < 16) want.cBuffers = 16;
  if (want.cbAlign < 1) want.cbAlign = 1;
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant less than was asked, so the size it really gave is
  // checked.
  return actual.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CAudioCompressor::StartStreaming() {
  mcmedia::AudioEncoderSettings settings;
  if (!SettingsOf(m_pInput->CurrentMediaType(), &settings)) return E_UNEXPECTED;
  // Bytes in one sample of all channels: 2 for mono, 4 for stereo. Receive cuts its input to
  // multiples of this.
  m_blockAlign = 2 * settings.channels;
  m_packets.clear();
  return sysfilters::HresultOfStatus(m_encoder.Open(settings));
}

HRESULT CAudioCompressor::StopStreaming() {
  m_encoder.Close();
  m_packets.clear();
  return S_OK;
}

HRESULT CAudioCompressor::DeliverPackets() {
  HRESULT hr = S_OK;
  for (const mcmedia::EncodedPacket& p : m_packets) {
    // Stops on S_FALSE as well as on errors, since downstream uses it to say that it wants no more
    // data. The packets left over are dropped by the clear below.
    if (hr != S_OK) break;
    hr = sysfilters::DeliverBytes(m_pOutput, p.data.data(), p.data.size(), p.start, p.stop, true, false);
  }
  m_packets.clear();
  return hr;
}

HRESULT CAudioCompressor::Receive(IMediaSample* pSample) {
  if (!m_encoder.IsOpen()) return VFW_E_WRONG_STATE;
  BYTE* data = nullptr;
  HRESULT hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  size_t bytes = static_cast<size_t>(pSample->GetActualDataLength());
  // Only whole sample groups reach the encoder: in stereo, 4098 bytes become 4096 and the last 2
  // are left out.
  bytes -= bytes % static_cast<size_t>(m_blockAlign);
  mcmedia::MediaStatus st = m_encoder.Encode(data, bytes, m_packets);
  if (!st) return sysfilters::HresultOfStatus(st);
  return DeliverPackets();
}

HRESULT CAudioCompressor::EndOfStream() {
  {
    CAutoLock lock(&m_csReceive);
    // The encoder may still hold sound that has not filled a frame. It has to go out before the
    // end of stream is passed on, or the tail would be lost.
    if (m_encoder.IsOpen() && m_encoder.Flush(m_packets)) DeliverPackets();
    m_packets.clear();
  }
  return CTransformFilter::EndOfStream();
}
