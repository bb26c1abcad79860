/*
 * Decodes compressed audio with libavcodec and converts it to 16-bit PCM with libswresample.
 * StartStreaming builds the decoder from the connected wave format; Receive sends it one packet at
 * a time, and DeliverFrames drains the frames that come out, converts them and passes them on.
 * Output times come from counting samples in m_next, which restarts from a packet's own time after
 * a gap or a flush. Receive, EndOfStream and EndFlush use the decoder under m_csReceive.
 */
#include "CAudioDecoder.h"

#include <SystemFilters/SystemFilterIds.h>

#include "MediaFormats.h"
#include "OutputDelivery.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace {

// Finds the decoder for a wave format tag; null means that the tag is unknown or that this
// libavcodec has no decoder for it. PCM is in the RIFF table too, so it has to be turned away
// before the lookup.
const AVCodec* DecoderOfTag(uint16_t tag) {
  if (tag == mcmedia::kWaveFormatPcm) return nullptr;
  // av_codec_get_id walks the list up to the null entry.
  const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
  const AVCodecID id = av_codec_get_id(tables, tag);
  return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
}

// Mono stays mono and stereo stays stereo; 6 channels are mixed down to 2.
int OutputChannels(int channels) { return channels > 2 ? 2 : channels; }

}  // namespace

CUnknown* WINAPI CAudioDecoder::CreateInstance(LPUNKNOWN pUnk, HRESULT*) { return new CAudioDecoder(pUnk); }

CAudioDecoder::CAudioDecoder(LPUNKNOWN pUnk) : CTransformFilter(L"Audio Decoder", pUnk, CLSID_McAudioDecoder) {}

CAudioDecoder::~CAudioDecoder() { Close(); }

HRESULT CAudioDecoder::CheckInputType(const CMediaType* mtIn) {
  mcmedia::WaveFormat format;
  if (mtIn->majortype != MEDIATYPE_Audio || !sysfilters::WaveFormatOfType(*mtIn, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
  // DeliverFrames divides by the rate, so a zero must not get past this point.
  if (format.channels == 0 || format.samplesPerSec == 0) return VFW_E_TYPE_NOT_ACCEPTED;
  return DecoderOfTag(format.formatTag) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioDecoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  mcmedia::WaveFormat format;
  int rate = 0, channels = 0;
  if (!sysfilters::WaveFormatOfType(*mtIn, &format) || !sysfilters::IsPcm16(*mtOut, &rate, &channels))
    return VFW_E_TYPE_NOT_ACCEPTED;
  // The output type has to be the one GetMediaType offers: same rate, channels capped at two.
  return rate == static_cast<int>(format.samplesPerSec) && channels == OutputChannels(format.channels)
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioDecoder::GetMediaType(int iPosition, CMediaType* pmt) {
  if (!m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  mcmedia::WaveFormat format;
  if (!sysfilters::WaveFormatOfType(m_pInput->CurrentMediaType(), &format)) return E_UNEXPECTED;
  sysfilters::MakeAudioType(
      pmt, mcmedia::WaveFormat::Pcm16(format.samplesPerSec, static_cast<uint16_t>(OutputChannels(format.channels))));
  return S_OK;
}

HRESULT CAudioDecoder::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  int rate = 0, channels = 0;
  sysfilters::IsPcm16(m_pOutput->CurrentMediaType(), &rate, &channels);
  ALLOCATOR_PROPERTIES want = *pProps, actual{};
  // One buffer holds a second of sound, more than any decoded packet.
  // In 64 bits and bounded: the rate comes from the file's header.
  const int64_t second = int64_t(rate > 0 ? rate : 0) * (channels > 0 ? channels : 0) * 2;
  // 48000 Hz stereo asks for 192000 bytes. 8000 Hz mono would need 16000 and is raised to 65536;
  // anything above 16777216 is cut to that.
  want.cbBuffer = static_cast<long>(second < 65536 ? 65536 : second > (16 << 20) ? (16 << 20) : second);
  if (want.cBuffers < 4) want.cBuffers = 4;
  if (want.cbAlign < 1) want.cbAlign = 1;
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CAudioDecoder::StartStreaming() {
  // Frees whatever an earlier run left, since the pointers are about to be overwritten.
  Close();
  mcmedia::WaveFormat format;
  if (!sysfilters::WaveFormatOfType(m_pInput->CurrentMediaType(), &format)) return E_UNEXPECTED;
  const AVCodec* codec = DecoderOfTag(format.formatTag);
  if (!codec) return VFW_E_TYPE_NOT_ACCEPTED;
  m_context = avcodec_alloc_context3(codec);
  m_frame = av_frame_alloc();
  m_packet = av_packet_alloc();
  // Close frees whichever of the three were made, so one test covers each partial failure.
  if (!m_context || !m_frame || !m_packet) {
    Close();
    return E_OUTOFMEMORY;
  }
  m_context->sample_rate = static_cast<int>(format.samplesPerSec);
  // The wave format gives only a channel count, so the usual speaker layout for that count is
  // assumed. This and the fields below must be set before avcodec_open2, where codecs read them.
  av_channel_layout_default(&m_context->ch_layout, format.channels);
  m_context->block_align = format.blockAlign;
  m_context->bit_rate = static_cast<int64_t>(format.avgBytesPerSec) * 8;
  m_context->bits_per_coded_sample = format.bitsPerSample;
  if (!format.extra.empty()) {
    // libavcodec may read past the end of the codec data, hence the zeroed padding, which
    // extradata_size leaves out. The block must come from FFmpeg's allocator because
    // avcodec_free_context frees it.
    m_context->extradata = static_cast<uint8_t*>(av_mallocz(format.extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!m_context->extradata) {
      Close();
      return E_OUTOFMEMORY;
    }
    std::copy(format.extra.begin(), format.extra.end(), m_context->extradata);
    m_context->extradata_size = static_cast<int>(format.extra.size());
  }
  if (avcodec_open2(m_context, codec, nullptr) < 0) {
    Close();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  m_rate = static_cast<int>(format.samplesPerSec);
  m_channels = OutputChannels(format.channels);
  // A negative value means that no time is known yet; Receive then takes it from the first packet.
  m_next = -1;
  m_discontinuity = true;
  return S_OK;
}

HRESULT CAudioDecoder::StopStreaming() {
  Close();
  return S_OK;
}

// The FFmpeg free functions also null the pointers, so this can be called repeatedly. A null
// m_context is what tells Receive that streaming is off.
void CAudioDecoder::Close() {
  if (m_resampler) swr_free(&m_resampler);
  if (m_context) avcodec_free_context(&m_context);
  if (m_frame) av_frame_free(&m_frame);
  if (m_packet) av_packet_free(&m_packet);
}

// Call with m_csReceive held and m_context open. The loop ends when the decoder wants more input
// or has run dry, or when downstream answers anything but S_OK.
HRESULT CAudioDecoder::DeliverFrames() {
  HRESULT hr = S_OK;
  while (hr == S_OK && avcodec_receive_frame(m_context, m_frame) == 0) {
    // Made from the first decoded frame, because its sample format, layout and rate are known for
    // certain only then. It is kept until Close.
    if (!m_resampler) {
      AVChannelLayout layout;
      av_channel_layout_default(&layout, m_channels);
      if (swr_alloc_set_opts2(&m_resampler, &layout, AV_SAMPLE_FMT_S16, m_rate, &m_frame->ch_layout,
                              static_cast<AVSampleFormat>(m_frame->format), m_frame->sample_rate, 0, nullptr) < 0 ||
          swr_init(m_resampler) < 0) {
        av_frame_unref(m_frame);
        return E_FAIL;
      }
    }
    // An upper bound that also counts samples held inside the resampler; swr_convert returns the
    // real number, which sets the size delivered.
    const int capacity = swr_get_out_samples(m_resampler, m_frame->nb_samples);
    m_pcm.resize(static_cast<size_t>(capacity > 0 ? capacity : 0) * m_channels * 2);
    uint8_t* out = m_pcm.data();
    // extended_data holds one pointer per channel for planar formats, and unlike data it isn't
    // limited to eight.
    const int samples = swr_convert(m_resampler, &out, capacity, const_cast<const uint8_t**>(m_frame->extended_data),
                                    m_frame->nb_samples);
    av_frame_unref(m_frame);
    if (samples <= 0) continue;
    if (m_next < 0) m_next = 0;
    // Times are in units of 100 ns: 1152 samples at 48000 Hz last 240000, or 24 ms. The next frame
    // starts at this stop, so there are no gaps between frames.
    const REFERENCE_TIME stop = m_next + static_cast<REFERENCE_TIME>(samples) * 10000000 / m_rate;
    hr = sysfilters::DeliverBytes(m_pOutput, m_pcm.data(), static_cast<size_t>(samples) * m_channels * 2, m_next,
                                  stop, true, m_discontinuity);
    m_discontinuity = false;
    m_next = stop;
  }
  return hr;
}

HRESULT CAudioDecoder::Receive(IMediaSample* pSample) {
  CAutoLock lock(&m_csReceive);
  if (!m_context) return VFW_E_WRONG_STATE;
  BYTE* data = nullptr;
  HRESULT hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(pSample->GetTime(&start, &stop));
  // The packet's time restarts the count after a gap in the stream; otherwise samples are counted.
  if (pSample->IsDiscontinuity() == S_OK || m_next < 0) {
    m_discontinuity = true;
    m_next = timed ? start : 0;
  }
  // The decoder may read a little past the packet: it gets a zero-padded copy.
  const size_t size = static_cast<size_t>(pSample->GetActualDataLength());
  m_input.assign(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::copy(data, data + size, m_input.begin());
  m_packet->data = m_input.data();
  m_packet->size = static_cast<int>(size);
  // A packet that does not decode is dropped; the stream goes on.
  if (avcodec_send_packet(m_context, m_packet) < 0) return S_OK;
  return DeliverFrames();
}

HRESULT CAudioDecoder::EndOfStream() {
  {
    CAutoLock lock(&m_csReceive);
    // A null packet starts draining, which brings out the frames the decoder still holds. After
    // that it takes no packets until EndFlush resets it or streaming starts anew.
    if (m_context && avcodec_send_packet(m_context, nullptr) == 0) DeliverFrames();
  }
  return CTransformFilter::EndOfStream();
}

HRESULT CAudioDecoder::EndFlush() {
  {
    CAutoLock lock(&m_csReceive);
    // Drops what the decoder keeps from before the flush, so that old sound isn't mixed into the
    // new position. The time is forgotten as well, and the next packet sets it.
    if (m_context) avcodec_flush_buffers(m_context);
    m_next = -1;
    m_discontinuity = true;
  }
  return CTransformFilter::EndFlush();
}
