/*
 * Compresses pictures to Motion JPEG, MPEG-4 Part 2 or MPEG-2 with libavcodec. Open configures the
 * codec and one reusable frame; Encode converts a picture into that frame, numbers it from its
 * start time, sends it and lets Drain collect the packets. Flush ends the stream, after which
 * Encode is refused until the next Open. Callers give and get times in units of 100 ns, while the
 * codec counts in frames.
 */
#include <Media/VideoEncoder.h>

#include "FrameConverter.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

namespace mcmedia {

namespace {
constexpr AVRational kUnits = {1, 10000000};
}

class VideoEncoder::Impl {
public:
    ~Impl() { Close(); }
    void Close()
    {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
        flushed = false;
    }
    MediaStatus Drain(std::vector<EncodedPacket>& out);

    VideoEncoderSettings settings;
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    FrameConverter converter;
    uint32_t fourcc = 0;
    // INT64_MIN means that no picture has been numbered since Open.
    int64_t lastPts = INT64_MIN;
    bool flushed = false;
};

uint32_t VideoEncoder::DefaultFourcc(VideoCodec codec)
{
    switch (codec) {
    case VideoCodec::MotionJpeg: return MakeFourcc('M', 'J', 'P', 'G');
    case VideoCodec::Mpeg4Part2: return MakeFourcc('F', 'M', 'P', '4');
    case VideoCodec::Mpeg2Video: return MakeFourcc('M', 'P', 'G', '2');
    }
    return 0;
}

VideoEncoder::VideoEncoder() : m_impl(std::make_unique<Impl>()) {}
VideoEncoder::~VideoEncoder() = default;

MediaStatus VideoEncoder::Open(const VideoEncoderSettings& s)
{
    Impl& d = *m_impl;
    d.Close();
    if (s.width <= 0 || s.height <= 0 || s.rateNum <= 0 || s.rateDen <= 0)
        return MediaStatus(MediaErrc::InvalidArgument, "a video compressor needs a picture size and a frame rate");
    // The lowest bit of the OR is set if either side is odd: 64 | 49 is 113, so 64x49 is refused.
    // Chroma planes of half the width and height need even sides.
    if (s.codec != VideoCodec::MotionJpeg && ((s.width | s.height) & 1))
        return MediaStatus(MediaErrc::InvalidArgument, "MPEG pictures need an even width and height");
    const AVCodecID id = s.codec == VideoCodec::MotionJpeg   ? AV_CODEC_ID_MJPEG
                         : s.codec == VideoCodec::Mpeg4Part2 ? AV_CODEC_ID_MPEG4
                                                             : AV_CODEC_ID_MPEG2VIDEO;
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec)
        return MediaStatus(MediaErrc::Unsupported, std::string("no ") + avcodec_get_name(id) + " encoder");
    d.ctx = avcodec_alloc_context3(codec);
    d.frame = av_frame_alloc();
    d.packet = av_packet_alloc();
    if (!d.ctx || !d.frame || !d.packet) {
        d.Close();
        return MediaStatus(MediaErrc::Codec, "out of memory");
    }
    d.ctx->width = s.width;
    d.ctx->height = s.height;
    // One tick lasts one frame: 25 pictures a second give a time base of 1/25, so timestamps are
    // plain frame numbers.
    d.ctx->time_base = AVRational{s.rateDen, s.rateNum};
    d.ctx->framerate = AVRational{s.rateNum, s.rateDen};
    // The J format is full-range YUV, the other limited range. The frame's color_range set below
    // has to agree with this choice.
    d.ctx->pix_fmt = s.codec == VideoCodec::MotionJpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    d.ctx->max_b_frames = 0;  // one packet per picture, in order, as AVI wants
    // Every Motion JPEG picture stands alone, so its group is one picture long. For the others an
    // interval of zero or less becomes 1.
    d.ctx->gop_size = s.codec == VideoCodec::MotionJpeg ? 1 : std::max(1, s.keyInterval);
    // Frame threads would deliver packets later than the pictures they belong to.
    d.ctx->thread_count = 1;
    // Without B pictures an MPEG-2 stream says so, and its pictures decode without a frame of delay:
    // every unit's decoding time is its presentation time.
    if (s.codec == VideoCodec::Mpeg2Video)
        d.ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (s.bitRate > 0) {
        d.ctx->bit_rate = s.bitRate;
        if (s.codec == VideoCodec::Mpeg2Video) {
            // The decoder model of MPEG-2 main profile: its largest buffer, room for short peaks.
            d.ctx->rc_buffer_size = 1835008;
            // Peaks may reach one and a half times the average: 4,000,000 bits a second allow
            // 6,000,000.
            d.ctx->rc_max_rate = s.bitRate + s.bitRate / 2;
        }
    } else {
        // Without a bit rate the quality setting is a fixed quantiser, where lower means finer. It
        // is clamped to 2..31, so 0 becomes 2 and 50 becomes 31. FFmpeg wants it in lambda units,
        // 118 to a step: 2 gives 236.
        const int q = std::min(31, std::max(2, s.quality));
        d.ctx->flags |= AV_CODEC_FLAG_QSCALE;
        d.ctx->global_quality = FF_QP2LAMBDA * q;
    }
    d.fourcc = s.fourcc ? s.fourcc : DefaultFourcc(s.codec);
    d.ctx->codec_tag = d.fourcc;
    int ret = avcodec_open2(d.ctx, codec, nullptr);
    if (ret < 0) {
        d.Close();
        return MediaStatus::FromAv(MediaErrc::Codec, std::string("cannot open the ") + codec->name + " encoder", ret);
    }
    // The first Encode allocates the planes from this format, width and height.
    d.frame->format = d.ctx->pix_fmt;
    d.frame->width = s.width;
    d.frame->height = s.height;
    d.frame->color_range = s.codec == VideoCodec::MotionJpeg ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    d.settings = s;
    d.lastPts = INT64_MIN;
    return MediaStatus::Ok();
}

bool VideoEncoder::IsOpen() const { return m_impl->ctx != nullptr; }

// Collects packets until the encoder wants another picture or, after Flush, has none left; both
// count as success.
MediaStatus VideoEncoder::Impl::Drain(std::vector<EncodedPacket>& out)
{
    for (;;) {
        const int ret = avcodec_receive_packet(ctx, packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return MediaStatus::Ok();
        if (ret < 0)
            return MediaStatus::FromAv(MediaErrc::Codec, "encoding failed", ret);
        EncodedPacket p;
        // The bytes are copied because the same packet object is emptied and refilled on the next
        // turn.
        p.data.assign(packet->data, packet->data + packet->size);
        p.start = av_rescale_q(packet->pts, ctx->time_base, kUnits);
        // The end is converted from its own tick instead of adding a rounded length to the start,
        // so packets join without gaps. At 30 pictures a second tick 1 runs from 333,333 to
        // 666,667, where tick 2 begins. A packet without a duration counts as one tick.
        p.stop = av_rescale_q(packet->pts + std::max<int64_t>(1, packet->duration), ctx->time_base, kUnits);
        p.keyFrame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        p.samples = 1;
        out.push_back(std::move(p));
        av_packet_unref(packet);
    }
}

MediaStatus VideoEncoder::Encode(const uint8_t* picture, size_t size, int64_t start, std::vector<EncodedPacket>& out)
{
    Impl& d = *m_impl;
    if (!d.ctx || d.flushed)
        return MediaStatus(MediaErrc::WrongState, "the compressor is not open");
    // The first call allocates the planes. Later the encoder may still hold a reference to them,
    // and av_frame_make_writable then switches to a fresh copy instead of letting the new picture
    // overwrite the old.
    int ret = d.frame->buf[0] ? av_frame_make_writable(d.frame) : av_frame_get_buffer(d.frame, 0);
    if (ret < 0)
        return MediaStatus::FromAv(MediaErrc::Codec, "no picture buffer", ret);
    // A failed conversion returns before a frame number is used up.
    MediaStatus st = d.converter.FromLayout(picture, size, d.settings.input, d.frame);
    if (!st)
        return st;
    // Frame numbers from the time; a repeated number would break the encoder's order.
    int64_t pts = av_rescale_q(start, kUnits, d.ctx->time_base);
    // At 25 pictures a second a tick is 400,000 units. Starts of 400,000 and 500,000 both round to
    // frame 1, so the second becomes 2.
    if (d.lastPts != INT64_MIN && pts <= d.lastPts)
        pts = d.lastPts + 1;
    d.lastPts = pts;
    d.frame->pts = pts;
    // A fixed quantiser is read from each picture, not from the encoder's settings.
    d.frame->quality = d.ctx->global_quality;
    ret = avcodec_send_frame(d.ctx, d.frame);
    if (ret < 0)
        return MediaStatus::FromAv(MediaErrc::Codec, "encoding failed", ret);
    return d.Drain(out);
}

MediaStatus VideoEncoder::Flush(std::vector<EncodedPacket>& out)
{
    Impl& d = *m_impl;
    if (!d.ctx)
        return MediaStatus(MediaErrc::WrongState, "the compressor is not open");
    if (d.flushed)
        return MediaStatus::Ok();
    // Set before sending, so Encode stays refused even if the flush fails; a repeated Flush
    // returns Ok and adds nothing.
    d.flushed = true;
    const int ret = avcodec_send_frame(d.ctx, nullptr);
    if (ret < 0 && ret != AVERROR_EOF)
        return MediaStatus::FromAv(MediaErrc::Codec, "encoding failed", ret);
    return d.Drain(out);
}

void VideoEncoder::Close() { m_impl->Close(); }

uint32_t VideoEncoder::Fourcc() const { return m_impl->fourcc; }

// Describes the stream as a bitmap header for a container. Its sizeImage is that of an
// uncompressed 24-bit picture, 9,216 bytes for 64x48. Size and FOURCC outlast Close, but the
// extradata goes with the context.
BitmapInfo VideoEncoder::OutputFormat() const
{
    const Impl& d = *m_impl;
    BitmapInfo b;
    b.width = d.settings.width;
    b.height = d.settings.height;
    b.bitCount = 24;
    b.compression = d.fourcc;
    b.sizeImage = uint32_t(d.settings.width) * uint32_t(d.settings.height) * 3;
    if (d.ctx && d.ctx->extradata && d.ctx->extradata_size > 0)
        b.extra.assign(d.ctx->extradata, d.ctx->extradata + d.ctx->extradata_size);
    return b;
}

} // namespace mcmedia
