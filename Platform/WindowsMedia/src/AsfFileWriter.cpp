/*
 * Encodes raw pictures and PCM sound with libavcodec and muxes them into one ASF file through
 * libavformat. Streams are added first, each with its own encoder and converter; opening then
 * describes them to the muxer and writes the header, after which no stream can be added. A sample
 * goes through the scaler, or the resampler and a FIFO, into the encoder, and finished packets are
 * interleaved into the output, whose I/O callbacks write to a file sink. Ending the last stream,
 * or finishing explicitly, drains the encoders and writes the trailer. One mutex serialises the
 * public calls, and the first failure is kept as the result.
 */
#include "AsfFileWriter.h"

#include <Media/FileSink.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "CodecTable.h"

namespace wmrt {

using mcmedia::MediaErrc;
using mcmedia::MediaStatus;

namespace {

// Time base of a REFERENCE_TIME, used to rescale sample times to encoder ticks.
constexpr AVRational kHundredNs{1, 10000000};
constexpr DWORD kDefaultBufferWindow = 3000;  // ms
constexpr int kIoBufferSize = 1 << 16;

// Quantiser of a 0..100 quality: 100 gives the finest (2), 0 the coarsest (31).
int QuantiserOf(DWORD quality) { return 31 - static_cast<int>(std::min<DWORD>(quality, 100) * 29 + 50) / 100; }

// How the bytes of an input picture are to be read. A format of AV_PIX_FMT_NONE means the subtype
// is not taken, and AddStream refuses it.
struct PictureLayout {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  bool swapChroma = false;  // YV12: V before U
  bool bottomUp = false;
};

// The sign of biHeight matters for RGB alone: positive means the bottom row comes first. YUV
// pictures are read top-down whatever the sign.
PictureLayout LayoutOf(const AM_MEDIA_TYPE& type, const BITMAPINFOHEADER& bitmap) {
  PictureLayout layout;
  const GUID& s = type.subtype;
  if (IsEqualGUID(s, MEDIASUBTYPE_YUY2)) layout.format = AV_PIX_FMT_YUYV422;
  else if (IsEqualGUID(s, MEDIASUBTYPE_UYVY)) layout.format = AV_PIX_FMT_UYVY422;
  else if (IsEqualGUID(s, MEDIASUBTYPE_I420) || IsEqualGUID(s, MEDIASUBTYPE_IYUV)) layout.format = AV_PIX_FMT_YUV420P;
  else if (IsEqualGUID(s, MEDIASUBTYPE_YV12)) layout.format = AV_PIX_FMT_YUV420P, layout.swapChroma = true;
  else if (IsEqualGUID(s, MEDIASUBTYPE_NV12)) layout.format = AV_PIX_FMT_NV12;
  else if (IsEqualGUID(s, MEDIASUBTYPE_RGB32) || IsEqualGUID(s, MEDIASUBTYPE_ARGB32))
    layout.format = AV_PIX_FMT_BGRA, layout.bottomUp = bitmap.biHeight > 0;
  else if (IsEqualGUID(s, MEDIASUBTYPE_RGB24)) layout.format = AV_PIX_FMT_BGR24, layout.bottomUp = bitmap.biHeight > 0;
  return layout;
}

// Turns a libav return code into a status. Zero and positive values count as success, since many
// of these calls return a count.
MediaStatus Av(const char* what, int result) {
  return result >= 0 ? MediaStatus::Ok() : MediaStatus::FromAv(MediaErrc::Codec, what, result);
}

}  // namespace

// One encoder with its input converter and its timing state. The scaler serves video; the
// resampler and FIFO serve audio, and the unused ones stay null.
struct AsfFileWriter::Stream {
  bool video = false;
  AVCodecContext* codec = nullptr;
  // Belongs to the muxer context in Output, so the destructor leaves it alone. It is set by Open.
  AVStream* st = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // Set once the encoder has been flushed; it takes no more frames after that.
  bool ended = false;
  // Video input.
  int inWidth = 0, inHeight = 0;
  PictureLayout layout;
  SwsContext* scaler = nullptr;
  // Time stamp of the last picture in encoder ticks. Starting at -1 lets the first picture have 0.
  int64_t lastPts = -1;
  int64_t frames = 0;
  // Audio input.
  SwrContext* resampler = nullptr;
  // Collects converted samples until there are enough for one encoder block.
  AVAudioFifo* fifo = nullptr;
  int inBytesPerFrame = 0;
  // True once nextPts has been set from the first audio buffer.
  bool timed = false;
  // Time stamp of the next audio block, counted in samples at the encoder's rate.
  int64_t nextPts = 0;

  ~Stream() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    if (fifo) av_audio_fifo_free(fifo);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
  }
};

// The muxer, its I/O context and the sink behind it. The I/O callbacks get a pointer to this
// object, so it has to stay at one address while the muxer is in use; moving the unique_ptr that
// holds it does not change that address.
struct AsfFileWriter::Output {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  mcmedia::FileSink sink;
  // Where the next write goes. It is tracked here because the muxer can seek back behind the end
  // of the file.
  int64_t position = 0;
  // The sink's first failure. The muxer passes on only a plain EIO, so callers prefer this status
  // when it is set.
  MediaStatus ioFailure;

  ~Output() {
    if (io) {
      // libavformat may have replaced the buffer given to avio_alloc_context, so the current one
      // is freed through the context. The context does not free it itself, and
      // avformat_free_context does not release a caller's I/O context.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    avformat_free_context(format);
  }

  // Appends when the position is at the end of the sink and overwrites in place otherwise, as
  // happens when the muxer goes back to complete header fields.
  static int WritePacket(void* opaque, uint8_t* data, int size) {
    auto* out = static_cast<Output*>(opaque);
    MediaStatus st = static_cast<uint64_t>(out->position) == out->sink.Size()
                         ? out->sink.Write(data, static_cast<size_t>(size))
                         : out->sink.WriteAt(static_cast<uint64_t>(out->position), data, static_cast<size_t>(size));
    if (!st) {
      if (out->ioFailure.ok()) out->ioFailure = st;
      return AVERROR(EIO);
    }
    out->position += size;
    return size;
  }

  // Moves only the tracked position; the sink learns of it with the next write. Having this
  // callback is what makes the output seekable for the muxer.
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* out = static_cast<Output*>(opaque);
    const int64_t size = static_cast<int64_t>(out->sink.Size());
    // AVSEEK_FORCE is just a hint and is masked off. AVSEEK_SIZE asks for the length and must not
    // move the position.
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return size;
      case SEEK_SET:
        break;
      case SEEK_CUR:
        offset += out->position;
        break;
      case SEEK_END:
        offset += size;
        break;
      default:
        return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    out->position = offset;
    return offset;
  }
};

AsfFileWriter::AsfFileWriter() = default;

// Completes a file that is still open. The result has nowhere to go here, so callers who need it
// call Finish first.
AsfFileWriter::~AsfFileWriter() { Finish().ok(); }

// False before Open and after finishing. A finished writer keeps m_output, so AddStream and Open
// still refuse it: one object writes one file.
bool AsfFileWriter::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_output && !m_finished;
}

// Builds and opens the encoder and converter for one stream. The stream joins m_streams only when
// everything has succeeded; on an early return its destructor frees what was made, and *index is
// untouched.
MediaStatus AsfFileWriter::AddStream(const StreamSettings& profile, const AM_MEDIA_TYPE& input, int* index) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_output) return MediaStatus(MediaErrc::WrongState, "the file is already open");
  const CodecEntry* entry = CodecOfSubtype(profile.type, profile.mediaType.subtype);
  if (!entry || FAILED(CheckEncodable(profile)))
    return MediaStatus(MediaErrc::Unsupported, "the profile's stream cannot be encoded");
  const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(entry->avCodecId));
  auto stream = std::make_unique<Stream>();
  stream->video = profile.IsVideo();
  stream->codec = codec ? avcodec_alloc_context3(codec) : nullptr;
  stream->packet = av_packet_alloc();
  stream->frame = av_frame_alloc();
  if (!stream->codec || !stream->packet || !stream->frame) return MediaStatus(MediaErrc::Codec, "out of memory");
  AVCodecContext* c = stream->codec;
  c->bit_rate = profile.bitrate;

  if (stream->video) {
    const BITMAPINFOHEADER* in = BitmapOf(input);
    if (!IsEqualGUID(input.majortype, MEDIATYPE_Video) || !in || in->biWidth <= 0 || in->biHeight == 0)
      return MediaStatus(MediaErrc::InvalidArgument, "not an uncompressed picture");
    stream->layout = LayoutOf(input, *in);
    if (stream->layout.format == AV_PIX_FMT_NONE)
      return MediaStatus(MediaErrc::Unsupported, "picture layout not taken");
    stream->inWidth = in->biWidth;
    stream->inHeight = in->biHeight < 0 ? -in->biHeight : in->biHeight;
    const BITMAPINFOHEADER* out = BitmapOf(profile.mediaType);
    c->width = out->biWidth;
    c->height = out->biHeight < 0 ? -out->biHeight : out->biHeight;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // The profile's frame time wins, then the input's, then the default.
    REFERENCE_TIME frameTime = FrameTimeOf(profile.mediaType);
    if (frameTime <= 0) frameTime = FrameTimeOf(input);
    if (frameTime <= 0) frameTime = kDefaultFrameTime;
    int num = 1, den = 25;
    // The encoder's tick is one frame, reduced so that neither term exceeds 65535. A frame time of
    // 400000 gives 400000/10000000 = 1/25, hence 25 frames per second.
    av_reduce(&num, &den, frameTime, 10000000, 65535);
    c->time_base = AVRational{num, den};
    c->framerate = AVRational{den, num};
    // Key frames at least as often as the profile asks.
    const int64_t spacing = profile.maxKeyFrameSpacing > 0 ? profile.maxKeyFrameSpacing / frameTime : 0;
    // The spacing is in frames: 80000000 (8 s) at a frame time of 400000 gives 200. With no
    // spacing in the profile 250 is used.
    c->gop_size = static_cast<int>(std::clamp<int64_t>(spacing > 0 ? spacing : 250, 1, 3000));
    if (profile.Number(g_wszVBREnabled, FALSE)) {
      // Quality-based: one quantiser for every frame.
      c->flags |= AV_CODEC_FLAG_QSCALE;
      // libavcodec expects the quantiser in lambda units here. Quality 75 gives quantiser 31 - 22
      // = 9, which is then multiplied by FF_QP2LAMBDA. EncodeVideo copies the value into each
      // picture.
      c->global_quality = FF_QP2LAMBDA * QuantiserOf(profile.Number(g_wszVBRQuality, profile.quality));
    } else {
      // 0xFFFFFFFF stands for the default window. At 500000 bit/s and 3000 ms the buffer becomes
      // 1500000 bits; the product is formed in 64 bits and capped to fit the int field.
      const DWORD window = profile.bufferWindow == 0xFFFFFFFF ? kDefaultBufferWindow : profile.bufferWindow;
      // The bit rate over the buffer window, peaks up to twice that.
      c->rc_buffer_size = static_cast<int>(std::min<int64_t>(int64_t(profile.bitrate) * window / 1000, INT32_MAX));
      c->rc_max_rate = int64_t(profile.bitrate) * 2;
      // Sharper pictures allow finer quantisers at the cost of smoothness.
      c->qmax = std::max(QuantiserOf(profile.quality), 10);
    }
    // Without this property the encoder keeps its own defaults.
    const VaultProperty* complexity = profile.Find(g_wszComplexityEx);
    if (complexity) {
      // Limited to what the codec table allows. The levels add up: 1 and 2 raise the macroblock
      // decision mode, 3 adds trellis quantisation, and 4 also compares blocks by SATD. The
      // options have to be set before avcodec_open2.
      const DWORD level = std::min<DWORD>(profile.Number(g_wszComplexityEx, 0), entry->complexityMax);
      av_opt_set_int(c, "mbd", level >= 2 ? 2 : static_cast<int>(level), AV_OPT_SEARCH_CHILDREN);
      av_opt_set_int(c, "trellis", level >= 3 ? 1 : 0, AV_OPT_SEARCH_CHILDREN);
      if (level >= 4) {
        av_opt_set(c, "cmp", "satd", AV_OPT_SEARCH_CHILDREN);
        av_opt_set(c, "subcmp", "satd", AV_OPT_SEARCH_CHILDREN);
      }
    }
    MediaStatus st = Av("opening the video encoder", avcodec_open2(c, codec, nullptr));
    if (!st) return st;
    // Converts size and layout in one step, so the input picture may differ from the profile's in
    // both.
    stream->scaler = sws_getContext(stream->inWidth, stream->inHeight, stream->layout.format, c->width, c->height,
                                    AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    stream->frame->format = AV_PIX_FMT_YUV420P;
    stream->frame->width = c->width;
    stream->frame->height = c->height;
    if (!stream->scaler || av_frame_get_buffer(stream->frame, 0) < 0)
      return MediaStatus(MediaErrc::Codec, "no picture converter");
  } else {
    const WAVEFORMATEX* in = WaveOf(input);
    if (!IsEqualGUID(input.majortype, MEDIATYPE_Audio) || !in || in->wFormatTag != WAVE_FORMAT_PCM ||
        (in->wBitsPerSample != 16 && in->wBitsPerSample != 8) || in->nChannels < 1 || in->nChannels > 8 ||
        in->nSamplesPerSec == 0)
      return MediaStatus(MediaErrc::InvalidArgument, "not 8- or 16-bit PCM");
    const WAVEFORMATEX* out = WaveOf(profile.mediaType);
    c->sample_rate = static_cast<int>(out->nSamplesPerSec);
    av_channel_layout_default(&c->ch_layout, out->nChannels);
    // The encoder's first listed sample format, or planar float if it lists none. The resampler
    // and FIFO below are built for the same format.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    // Replaces the profile's bit rate set above with that of the wave format: 16000 bytes/s gives
    // 128000 bit/s.
    c->bit_rate = int64_t(out->nAvgBytesPerSec) * 8;
    // One tick per sample, so audio time stamps are plain sample counts.
    c->time_base = AVRational{1, c->sample_rate};
    MediaStatus st = Av("opening the audio encoder", avcodec_open2(c, codec, nullptr));
    if (!st) return st;
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, in->nChannels);
    // Converts channel count, sample format and rate together. The input layout is derived from
    // the channel count alone.
    const int result = swr_alloc_set_opts2(&stream->resampler, &c->ch_layout, c->sample_fmt, c->sample_rate, &inLayout,
                                           in->wBitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16,
                                           static_cast<int>(in->nSamplesPerSec), 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (result < 0 || swr_init(stream->resampler) < 0) return MediaStatus(MediaErrc::Codec, "no resampler");
    stream->inBytesPerFrame = in->nChannels * in->wBitsPerSample / 8;
    // Needs the opened encoder, because avcodec_open2 sets frame_size. Four blocks is only the
    // starting size; the FIFO grows when more is written.
    stream->fifo = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, c->frame_size * 4);
    if (!stream->fifo) return MediaStatus(MediaErrc::Codec, "out of memory");
  }
  m_streams.push_back(std::move(stream));
  if (index) *index = static_cast<int>(m_streams.size()) - 1;
  return MediaStatus::Ok();
}

// Connects muxer, I/O context and sink, then writes the header. The output stays local until the
// header is written, so a failure on the way leaves the writer unopened.
MediaStatus AsfFileWriter::Open(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_output) return MediaStatus(MediaErrc::WrongState, "the file is already open");
  if (m_streams.empty()) return MediaStatus(MediaErrc::InvalidArgument, "no streams");
  auto output = std::make_unique<Output>();
  MediaStatus st = Av("making the ASF muxer", avformat_alloc_output_context2(&output->format, nullptr, "asf", nullptr));
  if (!st) return st;
  st = output->sink.Open(path, mcmedia::FileSink::Mode::Replace);
  if (!st) return st;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  output->io = buffer ? avio_alloc_context(buffer, kIoBufferSize, 1, output.get(), nullptr, &Output::WritePacket,
                                           &Output::Seek)
                      : nullptr;
  if (!output->io) {
    // Without an I/O context nothing owns the buffer yet, so it is freed here.
    av_free(buffer);
    return MediaStatus(MediaErrc::Io, "out of memory");
  }
  output->format->pb = output->io;
  for (auto& stream : m_streams) {
    stream->st = avformat_new_stream(output->format, nullptr);
    if (!stream->st) return MediaStatus(MediaErrc::Codec, "out of memory");
    st = Av("describing a stream", avcodec_parameters_from_context(stream->st->codecpar, stream->codec));
    if (!st) return st;
    // Only a wish: avformat_write_header may choose another time base, which is why Drain rescales
    // every packet.
    stream->st->time_base = stream->codec->time_base;
    stream->ended = false;
  }
  st = Av("writing the ASF header", avformat_write_header(output->format, nullptr));
  if (!st) return output->ioFailure.ok() ? st : output->ioFailure;
  m_output = std::move(output);
  m_finished = false;
  m_result = MediaStatus::Ok();
  return MediaStatus::Ok();
}

// Moves all packets the encoder has ready into the muxer. EAGAIN means it wants more input and EOF
// that it is fully flushed; both end the loop normally.
MediaStatus AsfFileWriter::Drain(Stream& stream) {
  for (;;) {
    const int result = avcodec_receive_packet(stream.codec, stream.packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return MediaStatus::Ok();
    if (result < 0) return Av("encoding", result);
    stream.packet->stream_index = stream.st->index;
    av_packet_rescale_ts(stream.packet, stream.codec->time_base, stream.st->time_base);
    // Holds packets back as needed to order the streams by time. It takes over the packet's
    // reference and leaves the packet blank, so the same one is reused without an unref.
    const int written = av_interleaved_write_frame(m_output->format, stream.packet);
    if (written < 0)
      return m_output->ioFailure.ok() ? MediaStatus::FromAv(MediaErrc::Io, "writing the file", written)
                                      : m_output->ioFailure;
  }
}

// Hands over stream.frame, or null to start flushing, after which the encoder accepts no further
// frames. Draining after each send keeps the encoder from refusing the next one because of unread
// output.
MediaStatus AsfFileWriter::Send(Stream& stream, bool flush) {
  MediaStatus st = Av("encoding", avcodec_send_frame(stream.codec, flush ? nullptr : stream.frame));
  return st ? Drain(stream) : st;
}

// Works out plane pointers and strides from the layout, converts the picture to the encoder's size
// and format, and gives it a strictly rising time stamp. A buffer larger than needed is accepted.
MediaStatus AsfFileWriter::EncodeVideo(Stream& stream, const BYTE* data, size_t size, const REFERENCE_TIME* start) {
  const int w = stream.inWidth, h = stream.inHeight;
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  size_t needed = 0;
  switch (stream.layout.format) {
    case AV_PIX_FMT_YUYV422:
    case AV_PIX_FMT_UYVY422:
      strides[0] = w * 2;
      needed = size_t(strides[0]) * h;
      planes[0] = data;
      break;
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_BGR24:
      // RGB24 rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to
      // 16.
      strides[0] = stream.layout.format == AV_PIX_FMT_BGRA ? w * 4 : (w * 3 + 3) & ~3;
      needed = size_t(strides[0]) * h;
      planes[0] = data;
      if (stream.layout.bottomUp) {
        // Starts at the last row in memory and steps backwards, so the scaler sees the top row
        // first.
        planes[0] = data + size_t(strides[0]) * (h - 1);
        strides[0] = -strides[0];
      }
      break;
    case AV_PIX_FMT_YUV420P: {
      // At 320x240 luma takes 76800 bytes and each chroma plane 19200. The scaler wants U in
      // planes[1], so for YV12 that points to 96000 and V to 76800.
      const size_t luma = size_t(w) * h, chroma = size_t(w / 2) * (h / 2);
      needed = luma + 2 * chroma;
      planes[0] = data;
      planes[1] = data + luma + (stream.layout.swapChroma ? chroma : 0);
      planes[2] = data + luma + (stream.layout.swapChroma ? 0 : chroma);
      strides[0] = w;
      strides[1] = strides[2] = w / 2;
      break;
    }
    case AV_PIX_FMT_NV12:
      needed = size_t(w) * h * 3 / 2;
      planes[0] = data;
      // U and V are interleaved in one plane, with rows as wide as luma at half the height.
      planes[1] = data + size_t(w) * h;
      strides[0] = strides[1] = w;
      break;
    default:
      return MediaStatus(MediaErrc::Unsupported, "picture layout");
  }
  if (size < needed) return MediaStatus(MediaErrc::InvalidArgument, "picture too small");
  // The encoder may still hold a reference to the previous picture's buffer. This gives the frame
  // a new buffer in that case, so the scaler does not overwrite a picture in use.
  MediaStatus st = Av("preparing a picture", av_frame_make_writable(stream.frame));
  if (!st) return st;
  sws_scale(stream.scaler, planes, strides, 0, h, stream.frame->data, stream.frame->linesize);
  int64_t pts = start ? av_rescale_q_rnd(*start, kHundredNs, stream.codec->time_base,
                                         static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX))
                      : stream.lastPts + 1;
  // Encoders need rising time stamps. At 1/25 s, starts of 1200000 and 1210000 both round to tick
  // 3, so the second picture moves to 4. Negative starts are lifted the same way.
  if (pts <= stream.lastPts) pts = stream.lastPts + 1;
  stream.lastPts = pts;
  stream.frame->pts = pts;
  // Leaves the choice of key frames to the encoder, within gop_size.
  stream.frame->pict_type = AV_PICTURE_TYPE_NONE;
  // A fixed quantiser is taken from each picture.
  stream.frame->quality = stream.codec->global_quality;
  ++stream.frames;
  return Send(stream, false);
}

// Resamples the input into the FIFO and encodes each full block. Null data means the end of the
// stream: the resampler's remainder is pulled out and the last partial block is encoded too.
MediaStatus AsfFileWriter::EncodeAudio(Stream& stream, const BYTE* data, size_t size, const REFERENCE_TIME* start) {
  AVCodecContext* c = stream.codec;
  // Only the first buffer's start counts; later blocks follow by sample count, so gaps between
  // buffers are not reproduced. A start of 10000000 (1 s) at 44100 Hz gives 44100.
  if (!stream.timed) {
    stream.timed = true;
    stream.nextPts = start && *start > 0 ? av_rescale_q(*start, kHundredNs, c->time_base) : 0;
  }
  // Trailing bytes that do not make up a whole sample frame are dropped.
  const int inSamples = data ? static_cast<int>(size / stream.inBytesPerFrame) : 0;
  // An upper bound that includes samples the resampler still holds, so the conversion below has
  // room for all of its output.
  const int room = swr_get_out_samples(stream.resampler, inSamples);
  if (room > 0) {
    uint8_t** converted = nullptr;
    int lineSize = 0;
    if (av_samples_alloc_array_and_samples(&converted, &lineSize, c->ch_layout.nb_channels, room, c->sample_fmt, 0) < 0)
      return MediaStatus(MediaErrc::Codec, "out of memory");
    const uint8_t* in[1] = {data};
    const int got = swr_convert(stream.resampler, converted, room, data ? in : nullptr, inSamples);
    const int queued = got > 0 ? av_audio_fifo_write(stream.fifo, reinterpret_cast<void**>(converted), got) : got;
    // The samples and the array of plane pointers are separate allocations. Both are freed before
    // the error check, so a failure does not leak them.
    av_freep(&converted[0]);
    av_freep(&converted);
    if (queued < 0) return Av("resampling", queued);
  }
  const bool last = data == nullptr;
  // Blocks have a fixed size. With frame_size 2048 and 5000 samples queued, two blocks go out and
  // 904 samples wait; at the end of the stream they are sent with 1144 samples of silence.
  while (av_audio_fifo_size(stream.fifo) >= c->frame_size || (last && av_audio_fifo_size(stream.fifo) > 0)) {
    AVFrame* frame = stream.frame;
    // Drops this side's reference to the previous block, which the encoder may still hold; a new
    // buffer follows. The format fields must be set before av_frame_get_buffer, which sizes the
    // buffer from them.
    av_frame_unref(frame);
    frame->nb_samples = c->frame_size;
    frame->format = c->sample_fmt;
    frame->sample_rate = c->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
      return MediaStatus(MediaErrc::Codec, "out of memory");
    // The last block is filled up with silence.
    const int have = std::min(av_audio_fifo_size(stream.fifo), c->frame_size);
    av_audio_fifo_read(stream.fifo, reinterpret_cast<void**>(frame->data), have);
    if (have < c->frame_size)
      av_samples_set_silence(frame->data, have, c->frame_size - have, c->ch_layout.nb_channels, c->sample_fmt);
    frame->pts = stream.nextPts;
    stream.nextPts += c->frame_size;
    MediaStatus st = Send(stream, false);
    if (!st) return st;
  }
  return MediaStatus::Ok();
}

MediaStatus AsfFileWriter::Write(int index, const BYTE* data, size_t size, const REFERENCE_TIME* start) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_output || m_finished) return MediaStatus(MediaErrc::WrongState, "the file is not open");
  // Null data is refused here because EncodeAudio would take it as the end of the stream.
  if (index < 0 || index >= static_cast<int>(m_streams.size()) || !data)
    return MediaStatus(MediaErrc::InvalidArgument, "no such stream");
  Stream& stream = *m_streams[index];
  if (stream.ended) return MediaStatus(MediaErrc::WrongState, "the stream ended");
  return stream.video ? EncodeVideo(stream, data, size, start) : EncodeAudio(stream, data, size, start);
}

// Flushes one stream, and completes the file when it was the last. *all tells whether every stream
// has ended; once the file is finished the call returns the stored result and *all stays false.
// Ending a stream twice does not flush it again.
MediaStatus AsfFileWriter::EndStream(int index, bool* all) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (all) *all = false;
  if (!m_output || m_finished) return m_result;
  if (index < 0 || index >= static_cast<int>(m_streams.size()))
    return MediaStatus(MediaErrc::InvalidArgument, "no such stream");
  Stream& stream = *m_streams[index];
  MediaStatus st;
  if (!stream.ended) {
    // The FIFO's remainder has to reach the encoder before the encoder itself is flushed.
    if (!stream.video) st = EncodeAudio(stream, nullptr, 0, nullptr);
    if (st) st = Send(stream, true);
    // Set after a failure as well, so that FinishLocked does not flush this encoder again.
    stream.ended = true;
  }
  bool every = true;
  for (auto& s : m_streams) every = every && s->ended;
  if (all) *all = every;
  // The first failure is kept for Finish to report. The file is not completed on this path, even
  // if this was the last stream.
  if (!st) {
    if (m_result.ok()) m_result = st;
    return st;
  }
  return every ? FinishLocked() : MediaStatus::Ok();
}

MediaStatus AsfFileWriter::Finish() {
  std::lock_guard<std::mutex> lock(m_lock);
  return FinishLocked();
}

// Requires m_lock to be held. EndStream calls this rather than Finish because the mutex is not
// recursive.
MediaStatus AsfFileWriter::FinishLocked() {
  if (!m_output || m_finished) return m_result;
  // Set first, so that later calls just return m_result.
  m_finished = true;
  MediaStatus st = m_result;
  for (auto& stream : m_streams) {
    if (stream->ended) continue;
    MediaStatus drained;
    if (!stream->video) drained = EncodeAudio(*stream, nullptr, 0, nullptr);
    if (drained) drained = Send(*stream, true);
    stream->ended = true;
    if (st.ok() && !drained.ok()) st = drained;
  }
  // Written even after an earlier failure, to complete what was recorded. The trailer must follow
  // the last packet and come before the flush and the closing of the sink.
  const int trailer = av_write_trailer(m_output->format);
  if (st.ok() && trailer < 0)
    st = m_output->ioFailure.ok() ? MediaStatus::FromAv(MediaErrc::Io, "completing the file", trailer)
                                  : m_output->ioFailure;
  // Pushes the remaining buffered bytes through WritePacket. It returns nothing, so a failure
  // shows up only in ioFailure, checked next.
  avio_flush(m_output->io);
  if (st.ok() && !m_output->ioFailure.ok()) st = m_output->ioFailure;
  // What was recorded is kept; a sink that failed leaves an older file as it was.
  MediaStatus closed = m_output->sink.Close();
  if (st.ok() && !closed.ok()) st = closed;
  m_result = st;
  return st;
}

}  // namespace wmrt
