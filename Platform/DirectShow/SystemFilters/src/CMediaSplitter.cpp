/*
 * Splits a container file, read through the upstream pin's IAsyncReader, into compressed video and
 * audio pins by means of FFmpeg. OpenStreams connects FFmpeg to the reader through the Read and
 * Seek callbacks, probes the file and makes the output pins; CloseStreams undoes this. Pause
 * starts one thread running ReadPackets, which reads packets in file order and passes each to the
 * pin of its stream with times counted from the segment start. Stopping and seeking both go
 * through StopReading, which must have joined the thread before the pins or the FFmpeg context are
 * changed or freed.
 */
#include "CMediaSplitter.h"

#include <DirectShow/FilterGraph.h>
#include <SystemFilters/SystemFilterIds.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "CMediaSplitterInputPin.h"
#include "CMediaSplitterOutputPin.h"
#include "MediaFormats.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int kIoBufferSize = 64 * 1024;
// The most a pin's samples take together; a stream of large pictures gets fewer of them (at least three).
constexpr int64_t kPoolBytes = 256 << 20;
constexpr long kPacketCount = 24;
const char* const kAviFormats[] = {"avi", nullptr};
const char* const kAsfFormats[] = {"asf", nullptr};

// True when one of the demuxer's names (a comma-separated list) is among the formats.
bool FormatAllowed(const char* names, const char* const* formats) {
  // Without a list any demuxer but tty is accepted.
  if (!formats) return std::strcmp(names, "tty") != 0;
  // Commas at both ends make whole names match: "asf" is found in ",asf," but not in ",asf_o,".
  std::string list = std::string(",") + names + ",";
  for (const char* const* f = formats; *f; ++f)
    if (list.find(std::string(",") + *f + ",") != std::string::npos) return true;
  return false;
}

// The AVI code of a stream: its own tag when it names the stream's codec, else the usual one.
uint32_t AviCode(const AVCodecParameters* par, const AVCodecTag* table) {
  const AVCodecTag* const tables[] = {table, nullptr};
  if (par->codec_tag && av_codec_get_id(tables, par->codec_tag) == par->codec_id) return par->codec_tag;
  unsigned int tag = 0;
  // The result is 0 when the table has no code for the codec, and OpenStreams then makes no pin
  // for the stream.
  return av_codec_get_tag2(tables, par->codec_id, &tag) ? tag : 0;
}

// Converts stream ticks to 100 ns units: 3 ticks of 1/25 s become 1200000.
REFERENCE_TIME ToReferenceTime(int64_t value, AVRational timeBase) {
  return av_rescale_q(value, timeBase, AVRational{1, 10000000});
}

}  // namespace

CUnknown* WINAPI CMediaSplitter::CreateAviSplitter(LPUNKNOWN pUnk, HRESULT*) {
  return new CMediaSplitter(L"AVI Splitter", pUnk, CLSID_AviSplitter, kAviFormats);
}

CUnknown* WINAPI CMediaSplitter::CreateAsfReader(LPUNKNOWN pUnk, HRESULT*) {
  return new CMediaSplitter(L"WM ASF Reader", pUnk, CLSID_McAsfReader, kAsfFormats);
}

CUnknown* WINAPI CMediaSplitter::CreateMediaSplitter(LPUNKNOWN pUnk, HRESULT*) {
  return new CMediaSplitter(L"Media Splitter", pUnk, CLSID_McMediaSplitter, nullptr);
}

CMediaSplitter::CMediaSplitter(LPCWSTR name, LPUNKNOWN pUnk, REFCLSID clsid, const char* const* formats)
    : CBaseFilter(name, pUnk, &m_lock, clsid), m_formats(formats) {
  HRESULT hr = S_OK;
  m_input.reset(new CMediaSplitterInputPin(this, &m_lock, &hr));
}

// The thread uses the pins and the context, so it ends first. CloseStreams then moves the pins to
// m_retired, and clearing that lets them go while the rest of the filter still exists.
CMediaSplitter::~CMediaSplitter() {
  StopReading();
  CloseStreams();
  m_retired.clear();
}

int CMediaSplitter::GetPinCount() { return 1 + static_cast<int>(m_outputs.size()); }

CBasePin* CMediaSplitter::GetPin(int n) {
  if (n == 0) return m_input.get();
  // Pin 0 is the input and outputs count from 1, so with two outputs n = 2 is valid and gives
  // m_outputs[1].
  if (n < 0 || n > static_cast<int>(m_outputs.size())) return nullptr;
  return m_outputs[n - 1];
}

// FFmpeg's read callback; opaque is the filter. A request is cut at the end of the file: with 100
// bytes left and 65536 asked for, it returns 100, and the next call returns AVERROR_EOF.
int CMediaSplitter::Read(void* opaque, uint8_t* buffer, int size) {
  auto* self = static_cast<CMediaSplitter*>(opaque);
  LONGLONG total = 0, available = 0;
  if (FAILED(self->m_reader->Length(&total, &available))) return AVERROR(EIO);
  if (self->m_position >= total) return AVERROR_EOF;
  const LONG length = static_cast<LONG>(total - self->m_position < size ? total - self->m_position : size);
  if (FAILED(self->m_reader->SyncRead(self->m_position, length, buffer))) return AVERROR(EIO);
  self->m_position += length;
  return length;
}

// FFmpeg's seek callback. It only moves m_position; a place past the end is accepted, and Read
// reports the end of the file there.
int64_t CMediaSplitter::Seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<CMediaSplitter*>(opaque);
  LONGLONG total = 0, available = 0;
  if (FAILED(self->m_reader->Length(&total, &available))) return -1;
  switch (whence & ~AVSEEK_FORCE) {
    // A question about the size, which must leave the position alone.
    case AVSEEK_SIZE:
      return total;
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += self->m_position;
      break;
    case SEEK_END:
      offset += total;
      break;
    default:
      return -1;
  }
  if (offset < 0) return -1;
  self->m_position = offset;
  return offset;
}

// Every failure after this point goes through CloseStreams, which copes with a half-built state
// because it checks each pointer before freeing it.
HRESULT CMediaSplitter::OpenStreams(IAsyncReader* reader) {
  CloseStreams();
  m_reader = reader;
  m_reader->AddRef();
  m_position = 0;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  m_io = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, this, &CMediaSplitter::Read, nullptr,
                                     &CMediaSplitter::Seek)
                : nullptr;
  // No context took over the buffer, so it is freed here; av_free accepts null if the first
  // allocation was the one that failed.
  if (!m_io) {
    av_free(buffer);
    CloseStreams();
    return E_OUTOFMEMORY;
  }
  m_context = avformat_alloc_context();
  if (!m_context) {
    CloseStreams();
    return E_OUTOFMEMORY;
  }
  m_context->pb = m_io;
  // With this flag avformat_close_input leaves m_io alone, and CloseStreams frees it.
  m_context->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&m_context, "", nullptr, nullptr) < 0) {
    // On failure avformat_open_input has already freed the context, so the pointer is cleared to
    // keep CloseStreams from closing it again.
    m_context = nullptr;
    CloseStreams();
    return VFW_E_INVALID_FILE_FORMAT;
  }
  if (!FormatAllowed(m_context->iformat->name, m_formats) || avformat_find_stream_info(m_context, nullptr) < 0) {
    CloseStreams();
    return VFW_E_INVALID_FILE_FORMAT;
  }
  HRESULT hr = S_OK;
  const REFERENCE_TIME duration =
      m_context->duration > 0 ? av_rescale_q(m_context->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, 10000000})
                              : 0;
  m_segmentStart = 0;
  // An unknown duration gives a stop of 0, which ReadPackets takes as no stop at all.
  m_segmentStop = duration;
  const int video = av_find_best_stream(m_context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video >= 0) {
    const AVStream* stream = m_context->streams[video];
    const AVCodecParameters* par = stream->codecpar;
    const uint32_t fourcc = AviCode(par, avformat_get_riff_video_tags());
    if (fourcc && (par->width > mcmedia::kMaxPictureSide || par->height > mcmedia::kMaxPictureSide)) {
      // Refused before any buffer is made for it.
      CloseStreams();
      return VFW_E_UNSUPPORTED_VIDEO;
    }
    if (fourcc && par->width > 0 && par->height > 0) {
      mcmedia::BitmapInfo info;
      info.width = par->width;
      info.height = par->height;
      info.bitCount = 24;
      info.compression = fourcc;
      const int64_t picture = int64_t(par->width) * int64_t(par->height) * 3;
      info.sizeImage = static_cast<uint32_t>(picture);
      info.extra.assign(par->extradata, par->extradata + (par->extradata ? par->extradata_size : 0));
      AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
      const REFERENCE_TIME frameTime = rate.num > 0 ? av_rescale(10000000, rate.den, rate.num) : 0;
      CMediaType mt;
      sysfilters::MakeCompressedVideoType(&mt, info, frameTime);
      const int64_t size = picture > 65536 ? picture : 65536;
      // Between 3 and 24 samples share the pool: 3840x2160 takes 24883200 bytes a picture, so
      // 268435456 / 24883200 gives 10, while 1920x1080 would give 43 and is held to 24.
      const long count = static_cast<long>(std::clamp<int64_t>(kPoolBytes / size, 3, kPacketCount));
      m_outputs.push_back(new CMediaSplitterOutputPin(this, &m_lock, &hr, L"Video", mt, video, static_cast<long>(size), count,
                                                     duration));
    }
  }
  const int audio = av_find_best_stream(m_context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (audio >= 0) {
    const AVCodecParameters* par = m_context->streams[audio]->codecpar;
    const uint32_t tag = AviCode(par, avformat_get_riff_audio_tags());
    const int channels = par->ch_layout.nb_channels;
    // A wave format tag has 16 bits, so a larger code can't be described and the stream gets no
    // pin.
    if (tag && tag <= 0xFFFF && channels > 0 && par->sample_rate > 0) {
      mcmedia::WaveFormat format;
      format.formatTag = static_cast<uint16_t>(tag);
      format.channels = static_cast<uint16_t>(channels);
      format.samplesPerSec = static_cast<uint32_t>(par->sample_rate);
      if (tag == mcmedia::kWaveFormatPcm) {
        format.bitsPerSample = static_cast<uint16_t>(par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample : 16);
        // For PCM the sizes follow from the format: 16-bit stereo at 44100 Hz has blocks of 4
        // bytes and 176400 bytes a second.
        format.blockAlign = static_cast<uint16_t>(channels * format.bitsPerSample / 8);
        format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
      } else {
        format.bitsPerSample = static_cast<uint16_t>(par->bits_per_coded_sample);
        format.blockAlign = static_cast<uint16_t>(par->block_align > 0 ? par->block_align : 1);
        format.avgBytesPerSec = static_cast<uint32_t>(par->bit_rate / 8);
        format.extra.assign(par->extradata, par->extradata + (par->extradata ? par->extradata_size : 0));
      }
      CMediaType mt;
      sysfilters::MakeAudioType(&mt, format);
      // A second of sound in each sample, within the bounds of the pool.
      const int64_t size = std::clamp<int64_t>(int64_t(format.samplesPerSec) * channels * 4, 65536, kPoolBytes / 32);
      m_outputs.push_back(new CMediaSplitterOutputPin(this, &m_lock, &hr, L"Audio", mt, audio, static_cast<long>(size), 32,
                                                     duration));
    }
  }
  ++m_PinVersion;
  // Both pin constructors report through the same hr, so one failure drops all the pins.
  if (FAILED(hr) || m_outputs.empty()) {
    CloseStreams();
    return FAILED(hr) ? hr : VFW_E_UNSUPPORTED_STREAM;
  }
  // The file has been probed but no packet taken, so the first run can read on without a seek.
  m_atStart = true;
  return S_OK;
}

void CMediaSplitter::CloseStreams() {
  for (CMediaSplitterOutputPin* pin : m_outputs) {
    IPin* peer = pin->GetConnected();
    if (peer) {
      peer->Disconnect();
      pin->Disconnect();
    }
    // Whoever enumerated the pins may still hold them: they go with the filter.
    m_retired.emplace_back(pin);
  }
  if (!m_outputs.empty()) ++m_PinVersion;
  m_outputs.clear();
  // The order matters: the demuxer may use m_io until it is closed, and the callbacks of m_io use
  // m_reader, which is released last.
  if (m_context) avformat_close_input(&m_context);
  if (m_io) {
    // The buffer is freed through the context, because FFmpeg may have replaced the one allocated
    // in OpenStreams.
    av_freep(&m_io->buffer);
    avio_context_free(&m_io);
  }
  if (m_reader) m_reader->Release();
  m_reader = nullptr;
}

STDMETHODIMP CMediaSplitter::Pause() {
  CAutoLock lock(&m_lock);
  // Noted before the base class changes m_State. Only a start from stopped launches the thread;
  // going from running to paused leaves it at work.
  const bool starting = m_State == State_Stopped;
  HRESULT hr = CBaseFilter::Pause();
  if (SUCCEEDED(hr) && starting && m_context && !m_thread.joinable()) {
    m_stopping = false;
    m_thread = std::thread(&CMediaSplitter::ReadPackets, this);
  }
  return hr;
}

STDMETHODIMP CMediaSplitter::Stop() {
  // The thread is joined before m_lock is taken, so a thread waiting for that lock can't hold up
  // the join.
  StopReading();
  CAutoLock lock(&m_lock);
  return CBaseFilter::Stop();
}

// The flag is set before the waiters are released, so a woken thread sees it and leaves its loop.
// It stays set until Pause or SeekTo starts a new thread.
void CMediaSplitter::StopReading() {
  m_stopping = true;
  for (CMediaSplitterOutputPin* pin : m_outputs) pin->ReleaseWaiters();
  if (m_thread.joinable()) m_thread.join();
}

// Takes a position change made on one pin to the whole filter. The pin it came from is left out of
// the first loop, and a change of the stop alone needs no restart, since ReadPackets looks at
// m_segmentStop for each packet.
HRESULT CMediaSplitter::SeekTo(CMediaSplitterOutputPin* from, REFERENCE_TIME start, REFERENCE_TIME stop, bool restart) {
  CAutoLock seek(&m_seekLock);
  for (CMediaSplitterOutputPin* pin : m_outputs)
    if (pin != from) pin->SetPositionsQuietly(start, stop);
  m_segmentStop = stop;
  if (!restart) return S_OK;
  m_segmentStart = start;
  m_atStart = false;
  // A thread that has reached the end of the file stays joinable until it is joined, so a seek
  // after the end still restarts reading.
  if (!m_thread.joinable()) return S_OK;  // the next run reads from the new start
  // Flushing starts before the join, to free a delivery that is blocked downstream.
  for (CMediaSplitterOutputPin* pin : m_outputs) pin->BeginFlushing();
  StopReading();
  for (CMediaSplitterOutputPin* pin : m_outputs) pin->EndFlushing(start, stop);
  // Left set, the flag would end the new thread's loop at once.
  m_stopping = false;
  m_thread = std::thread(&CMediaSplitter::ReadPackets, this);
  return S_OK;
}

void CMediaSplitter::ReadPackets() {
  // A copy, so all times of this run count from one start even while SeekTo is storing the next.
  const REFERENCE_TIME segmentStart = m_segmentStart;
  if (!m_atStart) {
    // The key frame at or before the start; what comes before it has negative times.
    const int64_t target = av_rescale_q(segmentStart, AVRational{1, 10000000}, AVRational{1, AV_TIME_BASE});
    avformat_seek_file(m_context, -1, INT64_MIN, target, target, 0);
  }
  // The next run has to seek, even back to the same start, because this one moves the demuxer on.
  m_atStart = false;
  AVPacket* packet = av_packet_alloc();
  if (!packet) return;
  std::vector<bool> started(m_outputs.size(), false);
  std::vector<bool> failed(m_outputs.size(), false);
  std::vector<bool> ended(m_outputs.size(), false);
  while (!m_stopping && av_read_frame(m_context, packet) >= 0) {
    for (size_t i = 0; i < m_outputs.size(); ++i) {
      CMediaSplitterOutputPin* pin = m_outputs[i];
      if (pin->StreamIndex() != packet->stream_index || failed[i] || ended[i]) continue;
      const AVStream* stream = m_context->streams[packet->stream_index];
      // The presentation time is preferred, then the decoding time, then 0. The stream's own start
      // is taken off: 1500 with a start of 1000 in a 1/1000 time base becomes 500, or 5000000.
      int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (ts == AV_NOPTS_VALUE) ts = 0;
      if (stream->start_time != AV_NOPTS_VALUE) ts -= stream->start_time;
      const REFERENCE_TIME at = ToReferenceTime(ts, stream->time_base);
      const REFERENCE_TIME segmentStop = m_segmentStop;
      if (segmentStop > 0 && at >= segmentStop) {
        // Past the stop: this stream ends here.
        pin->DeliverEOS();
        ended[i] = true;
        continue;
      }
      // With a segment start of 50000000, a packet at 48000000 gets -2000000, so a decoder can use
      // it without it being due for display.
      const REFERENCE_TIME start = at - segmentStart;
      // An unknown duration becomes 1, so the stop time still lies after the start.
      const REFERENCE_TIME length = packet->duration > 0 ? ToReferenceTime(packet->duration, stream->time_base) : 1;
      // The last argument is true only for the first packet a stream delivers in this run.
      const HRESULT hr = pin->DeliverPacket(packet->data, static_cast<size_t>(packet->size), start, start + length,
                                            (packet->flags & AV_PKT_FLAG_KEY) != 0, !started[i]);
      started[i] = true;
      // A stream whose downstream refuses goes quiet; the others go on.
      if (hr != S_OK && !m_stopping) failed[i] = true;
    }
    // Packets of streams without a pin are read too, and their data must be released as well.
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // After a stop or a seek the stream is interrupted, not finished, so no end is announced.
  if (m_stopping) return;
  for (size_t i = 0; i < m_outputs.size(); ++i)
    if (!ended[i]) m_outputs[i]->DeliverEOS();
}
