/*
 * Decodes compressed pictures with libavcodec and returns them in the pixel layout chosen at Open.
 * Open must succeed before Decode or Flush, which both feed the decoder and then let Drain convert
 * whatever pictures are finished. The decoder may hold pictures back, so one Decode can yield none
 * or several, and Flush brings out the rest. Times go in and come out in units of 100 ns.
 */
#include <Media/VideoDecoder.h>

#include "FrameConverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace mcmedia {

namespace {

constexpr AVRational kUnits = {1, 10000000};

AVCodecID CodecOf(uint32_t fourcc)
{
    // av_codec_get_id walks a list of tables that ends with a null pointer, and gives
    // AV_CODEC_ID_NONE for a FOURCC found in none of them.
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    return av_codec_get_id(tags, fourcc);
}

} // namespace

class VideoDecoder::Impl {
public:
    ~Impl() { Close(); }
    void Close()
    {
        // The FFmpeg free functions also set the pointers to null, so a second Close does nothing
        // and IsOpen turns false.
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    MediaStatus Drain(std::vector<VideoFrame>& out);

    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    FrameConverter converter;
    PixelLayout layout = PixelLayout::RGB32;
    int64_t frameTime = 0;
};

bool VideoDecoder::CanDecode(uint32_t fourcc)
{
    const AVCodecID id = CodecOf(fourcc);
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

VideoDecoder::VideoDecoder() : m_impl(std::make_unique<Impl>()) {}
VideoDecoder::~VideoDecoder() = default;

MediaStatus VideoDecoder::Open(const BitmapInfo& format, PixelLayout output, int64_t avgTimePerFrame)
{
    Impl& d = *m_impl;
    // A decoder from an earlier Open is gone from here on, even if the new format is then refused.
    d.Close();
    if (format.width <= 0 || format.height == 0)
        return MediaStatus(MediaErrc::InvalidArgument, "a video format needs a picture size");
    if (format.compression == 0 || format.compression == 3)
        return MediaStatus(MediaErrc::Unsupported, "uncompressed pictures need no decoder");
    const AVCodecID id = CodecOf(format.compression);
    const AVCodec* codec = id != AV_CODEC_ID_NONE ? avcodec_find_decoder(id) : nullptr;
    if (!codec) {
        char name[5] = {};
        // The first character sits in the lowest byte, so shifts of 0, 8, 16 and 24 bits spell the
        // code in reading order.
        for (int i = 0; i < 4; ++i)
            name[i] = char(format.compression >> (8 * i));
        return MediaStatus(MediaErrc::Unsupported, std::string("no decoder for FOURCC ") + name);
    }
    d.ctx = avcodec_alloc_context3(codec);
    d.frame = av_frame_alloc();
    d.packet = av_packet_alloc();
    if (!d.ctx || !d.frame || !d.packet) {
        d.Close();
        return MediaStatus(MediaErrc::Codec, "out of memory");
    }
    // The height is widened to 64 bits first, because the smallest 32-bit number has no positive
    // counterpart.
    if (format.width > kMaxPictureSide || std::abs(int64_t(format.height)) > kMaxPictureSide) {
        d.Close();
        return MediaStatus(MediaErrc::Unsupported, PictureTooLargeText(format.width, format.height));
    }
    d.ctx->width = format.width;
    // A negative height marks a top-down bitmap, while the codec wants only the number of rows.
    d.ctx->height = std::abs(format.height);
    // Pictures the stream itself says are larger are refused by the decoder.
    d.ctx->max_pixels = int64_t(kMaxPictureSide) * kMaxPictureSide;
    d.ctx->codec_tag = format.compression;
    d.ctx->bits_per_coded_sample = format.bitCount;
    d.ctx->pkt_timebase = kUnits;
    // Zero lets FFmpeg choose the number of threads, and with frame threads pictures come out some
    // packets late.
    d.ctx->thread_count = 0;
    if (!format.extra.empty()) {
        // FFmpeg may read past the end of extradata, hence the zeroed padding. The context owns
        // the buffer, and avcodec_free_context releases it.
        d.ctx->extradata = static_cast<uint8_t*>(av_mallocz(format.extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!d.ctx->extradata) {
            d.Close();
            return MediaStatus(MediaErrc::Codec, "out of memory");
        }
        std::copy(format.extra.begin(), format.extra.end(), d.ctx->extradata);
        d.ctx->extradata_size = int(format.extra.size());
    }
    const int ret = avcodec_open2(d.ctx, codec, nullptr);
    if (ret < 0) {
        d.Close();
        return MediaStatus::FromAv(MediaErrc::Codec, std::string("cannot open the ") + codec->name + " decoder", ret);
    }
    d.layout = output;
    // An unknown frame time becomes 0, which makes each picture's stop equal its start.
    d.frameTime = avgTimePerFrame > 0 ? avgTimePerFrame : 0;
    return MediaStatus::Ok();
}

bool VideoDecoder::IsOpen() const { return m_impl->ctx != nullptr; }

// Appends pictures until the decoder asks for more input (EAGAIN) or has given out its last one
// (EOF). Pictures added before an error stay in the caller's vector.
MediaStatus VideoDecoder::Impl::Drain(std::vector<VideoFrame>& out)
{
    for (;;) {
        const int ret = avcodec_receive_frame(ctx, frame);
        if (ret == AVERROR(EAGAIN))
            return MediaStatus::Ok();
        if (ret == AVERROR_EOF) {
            avcodec_flush_buffers(ctx);  // ready for more frames
            return MediaStatus::Ok();
        }
        if (ret < 0)
            return MediaStatus::FromAv(MediaErrc::Codec, "decoding failed", ret);
        VideoFrame f;
        MediaStatus st = converter.ToLayout(frame, layout, f.data);
        if (!st) {
            av_frame_unref(frame);
            return st;
        }
        f.layout = layout;
        f.width = frame->width;
        f.height = frame->height;
        // A picture without a usable timestamp starts at 0. With a frame time of 400,000, one that
        // starts at 800,000 stops at 1,200,000.
        f.start = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
        f.stop = f.start + frameTime;
        f.keyFrame = frame->key_frame != 0;
        // Unreferencing resets the frame's fields, so it has to follow the last read of them.
        av_frame_unref(frame);
        out.push_back(std::move(f));
    }
}

MediaStatus VideoDecoder::Decode(const uint8_t* data, size_t size, int64_t start, std::vector<VideoFrame>& out)
{
    Impl& d = *m_impl;
    if (!d.ctx)
        return MediaStatus(MediaErrc::WrongState, "the decoder is not open");
    if (!data || size == 0)
        return MediaStatus::Ok();  // a dropped frame in an AVI stream
    if (size > size_t(INT32_MAX))
        return MediaStatus(MediaErrc::InvalidArgument, "frame too large");
    // The packet refers to the caller's bytes for the duration of the call only.
    int ret = av_new_packet(d.packet, int(size));
    if (ret < 0)
        return MediaStatus::FromAv(MediaErrc::Codec, "no packet buffer", ret);
    // The packet has its own padded buffer, so the decoder can keep the data after the caller's is
    // gone.
    std::copy(data, data + size, d.packet->data);
    d.packet->pts = start;
    d.packet->dts = AV_NOPTS_VALUE;
    ret = avcodec_send_packet(d.ctx, d.packet);
    av_packet_unref(d.packet);
    // The decoder stays open after a damaged frame, and the caller may go on with the next one.
    if (ret == AVERROR_INVALIDDATA)
        return MediaStatus(MediaErrc::Codec, "damaged frame");
    if (ret < 0)
        return MediaStatus::FromAv(MediaErrc::Codec, "decoding failed", ret);
    return d.Drain(out);
}

MediaStatus VideoDecoder::Flush(std::vector<VideoFrame>& out)
{
    Impl& d = *m_impl;
    if (!d.ctx)
        return MediaStatus(MediaErrc::WrongState, "the decoder is not open");
    // A null packet tells the decoder that the input has ended, so it releases the pictures it
    // held back. Drain then meets EOF and resets it for new packets.
    const int ret = avcodec_send_packet(d.ctx, nullptr);
    // EOF here means an earlier flush was cut short, for example by a failed conversion, and the
    // remaining pictures can still be drained.
    if (ret < 0 && ret != AVERROR_EOF)
        return MediaStatus::FromAv(MediaErrc::Codec, "decoding failed", ret);
    return d.Drain(out);
}

void VideoDecoder::Close() { m_impl->Close(); }

} // namespace mcmedia
