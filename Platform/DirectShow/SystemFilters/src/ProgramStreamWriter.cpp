#include "ProgramStreamWriter.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace sysfilters {

namespace {
constexpr AVRational kUnits = {1, 10000000};

struct StreamSetup {
  AVMediaType type;
  int width, height, rateNum, rateDen;
  int sampleRate, channels;
  int64_t bitRate;
};
}  // namespace

class ProgramStreamWriter::Impl {
 public:
  ~Impl() { Abandon(); }
  // Frees everything without finishing the file.
  void Abandon() {
    if (ctx) {
      if (ctx->pb) avio_closep(&ctx->pb);
      avformat_free_context(ctx);
      ctx = nullptr;
    }
    av_packet_free(&packet);
  }

  std::vector<StreamSetup> setups;
  std::vector<int64_t> lastDts;
  AVFormatContext* ctx = nullptr;
  AVPacket* packet = nullptr;
};

ProgramStreamWriter::ProgramStreamWriter() : m_impl(std::make_unique<Impl>()) {}
ProgramStreamWriter::~ProgramStreamWriter() = default;

int ProgramStreamWriter::AddVideo(int width, int height, int rateNum, int rateDen, int64_t bitRate) {
  m_impl->setups.push_back({AVMEDIA_TYPE_VIDEO, width, height, rateNum, rateDen, 0, 0, bitRate});
  return static_cast<int>(m_impl->setups.size()) - 1;
}

int ProgramStreamWriter::AddAudio(int sampleRate, int channels, int64_t bitRate) {
  m_impl->setups.push_back({AVMEDIA_TYPE_AUDIO, 0, 0, 0, 0, sampleRate, channels, bitRate});
  return static_cast<int>(m_impl->setups.size()) - 1;
}

bool ProgramStreamWriter::IsOpen() const { return m_impl->ctx != nullptr; }

mcmedia::MediaStatus ProgramStreamWriter::Open(const std::string& path) {
  using mcmedia::MediaErrc;
  using mcmedia::MediaStatus;
  Impl& d = *m_impl;
  d.Abandon();
  if (d.setups.empty()) return MediaStatus(MediaErrc::InvalidArgument, "a program stream needs a stream");
  // The DVD flavour of the muxer writes MPEG-2 packs (the plain one writes MPEG-1 system packs).
  int ret = avformat_alloc_output_context2(&d.ctx, nullptr, "vob", path.c_str());
  if (ret < 0 || !d.ctx) return MediaStatus::FromAv(MediaErrc::Unsupported, "no MPEG-2 program stream muxer", ret);
  d.packet = av_packet_alloc();
  if (!d.packet) {
    d.Abandon();
    return MediaStatus(MediaErrc::Codec, "out of memory");
  }
  for (const StreamSetup& s : d.setups) {
    AVStream* st = avformat_new_stream(d.ctx, nullptr);
    if (!st) {
      d.Abandon();
      return MediaStatus(MediaErrc::Codec, "out of memory");
    }
    AVCodecParameters* par = st->codecpar;
    par->codec_type = s.type;
    par->bit_rate = s.bitRate;
    if (s.type == AVMEDIA_TYPE_VIDEO) {
      par->codec_id = AV_CODEC_ID_MPEG2VIDEO;
      par->width = s.width;
      par->height = s.height;
      st->avg_frame_rate = AVRational{s.rateNum, s.rateDen};
      st->time_base = AVRational{1, 90000};
    } else {
      par->codec_id = AV_CODEC_ID_MP2;
      par->sample_rate = s.sampleRate;
      av_channel_layout_default(&par->ch_layout, s.channels);
      par->frame_size = 1152;
      st->time_base = AVRational{1, 90000};
    }
  }
  ret = avio_open(&d.ctx->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (ret < 0) {
    d.Abandon();
    return MediaStatus::FromAv(ret == AVERROR(ENOENT) ? MediaErrc::NotFound : MediaErrc::Io, "cannot create " + path,
                               ret);
  }
  ret = avformat_write_header(d.ctx, nullptr);
  if (ret < 0) {
    d.Abandon();
    return MediaStatus::FromAv(MediaErrc::Io, "cannot write the program stream header", ret);
  }
  d.lastDts.assign(d.setups.size(), INT64_MIN);
  return MediaStatus::Ok();
}

mcmedia::MediaStatus ProgramStreamWriter::Write(int stream, const uint8_t* data, size_t size, int64_t start,
                                                bool keyFrame) {
  using mcmedia::MediaErrc;
  using mcmedia::MediaStatus;
  Impl& d = *m_impl;
  if (!d.ctx) return MediaStatus(MediaErrc::WrongState, "the program stream is not open");
  if (stream < 0 || stream >= static_cast<int>(d.setups.size()))
    return MediaStatus(MediaErrc::InvalidArgument, "no such stream");
  if (!size) return MediaStatus::Ok();
  AVStream* st = d.ctx->streams[stream];
  int64_t dts = av_rescale_q(start < 0 ? 0 : start, kUnits, st->time_base);
  // The units come in decoding order; a time that does not move on keeps the order all the same.
  if (d.lastDts[stream] != INT64_MIN && dts <= d.lastDts[stream]) dts = d.lastDts[stream] + 1;
  d.lastDts[stream] = dts;
  int ret = av_new_packet(d.packet, static_cast<int>(size));
  if (ret < 0) return MediaStatus::FromAv(MediaErrc::Codec, "out of memory", ret);
  memcpy(d.packet->data, data, size);
  d.packet->stream_index = stream;
  d.packet->pts = d.packet->dts = dts;
  if (keyFrame) d.packet->flags |= AV_PKT_FLAG_KEY;
  ret = av_interleaved_write_frame(d.ctx, d.packet);
  if (ret < 0) return MediaStatus::FromAv(MediaErrc::Io, "cannot write to the program stream", ret);
  return MediaStatus::Ok();
}

mcmedia::MediaStatus ProgramStreamWriter::Close() {
  using mcmedia::MediaErrc;
  using mcmedia::MediaStatus;
  Impl& d = *m_impl;
  if (!d.ctx) return MediaStatus::Ok();
  int ret = av_write_trailer(d.ctx);
  const int closed = avio_closep(&d.ctx->pb);
  d.Abandon();
  if (ret >= 0) ret = closed;
  if (ret < 0) return MediaStatus::FromAv(MediaErrc::Io, "cannot finish the program stream", ret);
  return MediaStatus::Ok();
}

}  // namespace sysfilters
