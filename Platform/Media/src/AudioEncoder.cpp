/*
 * Turns interleaved 16-bit PCM into MP3 or MP2 packets through libavcodec, and describes the
 * result as a WAVEFORMATEX. Encode collects input in a pending buffer and cuts it into whole codec
 * frames; SendFrame converts each one with libswresample and hands it to the encoder, and Drain
 * collects the finished packets. Open must succeed first, and Flush ends the stream by padding the
 * tail and emptying the encoder. After Flush, Encode is refused until the next Open.
 */
#include <Media/AudioEncoder.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace mcmedia {

namespace {

// Low byte first whatever the host's byte order, as RIFF format blocks need: 1393 (0x0571) becomes
// 71 05.
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

// Owns the FFmpeg objects as raw pointers. A non-null ctx is what counts as open, so a failed Open
// has to go through Close.
class AudioEncoder::Impl {
public:
    ~Impl() { Close(); }
    // The FFmpeg free functions accept null and reset the pointer, so this works on a half-built
    // encoder and can be repeated. The settings are kept, so OutputFormat still answers
    // afterwards.
    void Close()
    {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        pending.clear();
        flushed = false;
        nextPts = 0;
    }
    MediaStatus SendFrame(const uint8_t* pcm, int samples);
    MediaStatus Drain(std::vector<EncodedPacket>& out);

    AudioEncoderSettings settings;
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwrContext* swr = nullptr;
    std::vector<uint8_t> pending;  // PCM not yet a whole codec frame
    int64_t nextPts = 0;           // in samples
    // Set by Flush and cleared only by Close.
    bool flushed = false;
};

AudioEncoder::AudioEncoder() : m_impl(std::make_unique<Impl>()) {}
AudioEncoder::~AudioEncoder() = default;

// Closes any earlier stream first. The settings are stored last, so a failed Open leaves those of
// the last successful one in place.
MediaStatus AudioEncoder::Open(const AudioEncoderSettings& s)
{
    Impl& d = *m_impl;
    d.Close();
    if (s.sampleRate <= 0 || s.channels < 1 || s.channels > 2)
        return MediaStatus(MediaErrc::InvalidArgument, "MPEG audio takes one or two channels at a positive rate");
    const AVCodec* codec = s.codec == AudioCodec::Mp3 ? avcodec_find_encoder_by_name("libmp3lame")
                                                      : avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!codec)
        return MediaStatus(MediaErrc::Unsupported, s.codec == AudioCodec::Mp3 ? "no MP3 encoder" : "no MP2 encoder");
    d.ctx = avcodec_alloc_context3(codec);
    d.frame = av_frame_alloc();
    d.packet = av_packet_alloc();
    if (!d.ctx || !d.frame || !d.packet) {
        d.Close();
        return MediaStatus(MediaErrc::Codec, "out of memory");
    }
    d.ctx->sample_rate = s.sampleRate;
    av_channel_layout_default(&d.ctx->ch_layout, s.channels);
    d.ctx->bit_rate = s.bitRate;
    // One tick is one sample, so frame timestamps are plain sample counts.
    d.ctx->time_base = AVRational{1, s.sampleRate};
    // The codec's first sample format; libswresample feeds it from 16-bit interleaved.
    d.ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // The list ends with 0; a null list means the codec names no restriction.
    if (codec->supported_samplerates) {
        bool known = false;
        for (const int* r = codec->supported_samplerates; *r; ++r)
            known = known || *r == s.sampleRate;
        if (!known) {
            d.Close();
            return MediaStatus(MediaErrc::Unsupported, "the encoder can't take " + std::to_string(s.sampleRate) + " Hz");
        }
    }
    int ret = avcodec_open2(d.ctx, codec, nullptr);
    // Input and output share rate and channel layout, so only the sample format changes and the
    // sample count stays the same.
    if (ret >= 0)
        ret = swr_alloc_set_opts2(&d.swr, &d.ctx->ch_layout, d.ctx->sample_fmt, s.sampleRate, &d.ctx->ch_layout,
                                  AV_SAMPLE_FMT_S16, s.sampleRate, 0, nullptr);
    if (ret >= 0)
        ret = swr_init(d.swr);
    if (ret < 0) {
        d.Close();
        return MediaStatus::FromAv(MediaErrc::Codec, std::string("cannot open the ") + codec->name + " encoder", ret);
    }
    d.frame->format = d.ctx->sample_fmt;
    d.frame->sample_rate = s.sampleRate;
    av_channel_layout_copy(&d.frame->ch_layout, &d.ctx->ch_layout);
    // Format, layout and sample count must be set before av_frame_get_buffer, which sizes the
    // allocation from them.
    d.frame->nb_samples = d.ctx->frame_size;
    ret = av_frame_get_buffer(d.frame, 0);
    if (ret < 0) {
        d.Close();
        return MediaStatus::FromAv(MediaErrc::Codec, "no sample buffer", ret);
    }
    d.settings = s;
    return MediaStatus::Ok();
}

bool AudioEncoder::IsOpen() const { return m_impl->ctx != nullptr; }
int AudioEncoder::FrameSize() const { return m_impl->ctx ? m_impl->ctx->frame_size : 0; }

MediaStatus AudioEncoder::Impl::Drain(std::vector<EncodedPacket>& out)
{
    for (;;) {
        const int ret = avcodec_receive_packet(ctx, packet);
        // EAGAIN means the encoder wants more input, EOF that it is fully drained; both end the
        // loop normally.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return MediaStatus::Ok();
        if (ret < 0)
            return MediaStatus::FromAv(MediaErrc::Codec, "encoding failed", ret);
        EncodedPacket p;
        p.data.assign(packet->data, packet->data + packet->size);
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : 0;
        const int64_t duration = packet->duration > 0 ? packet->duration : ctx->frame_size;
        // An encoder's start-up delay can make the first timestamps negative, so both ends are
        // clamped to 0. At 44100 Hz, pts 1152 gives a start of 261224 units.
        p.start = av_rescale(std::max<int64_t>(pts, 0), 10000000, ctx->sample_rate);
        p.stop = av_rescale(std::max<int64_t>(pts + duration, 0), 10000000, ctx->sample_rate);
        p.keyFrame = true;
        p.samples = uint32_t(ctx->frame_size);
        out.push_back(std::move(p));
        av_packet_unref(packet);
    }
}

MediaStatus AudioEncoder::Impl::SendFrame(const uint8_t* pcm, int samples)
{
    // The encoder may still hold a reference to the previous frame's buffer, so it must not be
    // overwritten in place.
    int ret = av_frame_make_writable(frame);
    if (ret < 0)
        return MediaStatus::FromAv(MediaErrc::Codec, "no sample buffer", ret);
    frame->nb_samples = samples;
    // Interleaved input is a single plane, hence the address of one pointer.
    ret = swr_convert(swr, frame->data, samples, &pcm, samples);
    if (ret < 0)
        return MediaStatus::FromAv(MediaErrc::Codec, "sample conversion failed", ret);
    frame->pts = nextPts;
    nextPts += samples;
    ret = avcodec_send_frame(ctx, frame);
    if (ret < 0)
        return MediaStatus::FromAv(MediaErrc::Codec, "encoding failed", ret);
    return MediaStatus::Ok();
}

MediaStatus AudioEncoder::Encode(const uint8_t* pcm, size_t bytes, std::vector<EncodedPacket>& out)
{
    Impl& d = *m_impl;
    if (!d.ctx || d.flushed)
        return MediaStatus(MediaErrc::WrongState, "the compressor is not open");
    const size_t block = size_t(d.settings.channels) * 2;
    if (bytes % block)
        return MediaStatus(MediaErrc::InvalidArgument, "PCM data is not a whole number of sample frames");
    if (bytes && !pcm)
        return MediaStatus(MediaErrc::InvalidArgument, "no data");
    // Input may end anywhere between frames. For stereo with 1152-sample frames a frame is 4608
    // bytes: 10000 pending bytes give two frames and leave 784 for the next call.
    d.pending.insert(d.pending.end(), pcm, pcm + bytes);
    const size_t frameBytes = size_t(d.ctx->frame_size) * block;
    size_t used = 0;
    while (d.pending.size() - used >= frameBytes) {
        MediaStatus st = d.SendFrame(d.pending.data() + used, d.ctx->frame_size);
        // Advanced before the status is checked, so a frame that failed is dropped and not sent
        // again.
        used += frameBytes;
        // Draining after each frame keeps the encoder ready to accept the next.
        if (st)
            st = d.Drain(out);
        if (!st) {
            d.pending.erase(d.pending.begin(), d.pending.begin() + long(used));
            return st;
        }
    }
    d.pending.erase(d.pending.begin(), d.pending.begin() + long(used));
    return MediaStatus::Ok();
}

MediaStatus AudioEncoder::Flush(std::vector<EncodedPacket>& out)
{
    Impl& d = *m_impl;
    if (!d.ctx)
        return MediaStatus(MediaErrc::WrongState, "the compressor is not open");
    if (d.flushed)
        return MediaStatus::Ok();
    // Set before any work, so a second Flush returns Ok and adds nothing, even if the first one
    // failed.
    d.flushed = true;
    if (!d.pending.empty()) {
        const size_t block = size_t(d.settings.channels) * 2;
        // Layer 2 and 3 frames are whole; the tail is padded with silence.
        d.pending.resize(size_t(d.ctx->frame_size) * block, 0);
        MediaStatus st = d.SendFrame(d.pending.data(), d.ctx->frame_size);
        d.pending.clear();
        if (st)
            st = d.Drain(out);
        if (!st)
            return st;
    }
    // A null frame switches the encoder to draining; EOF here means it was already in that state.
    const int ret = avcodec_send_frame(d.ctx, nullptr);
    if (ret < 0 && ret != AVERROR_EOF)
        return MediaStatus::FromAv(MediaErrc::Codec, "encoding failed", ret);
    return d.Drain(out);
}

void AudioEncoder::Close() { m_impl->Close(); }

WaveFormat AudioEncoder::OutputFormat() const
{
    const Impl& d = *m_impl;
    const AudioEncoderSettings& s = d.settings;
    WaveFormat f;
    f.channels = uint16_t(s.channels);
    f.samplesPerSec = uint32_t(s.sampleRate);
    f.avgBytesPerSec = uint32_t(s.bitRate / 8);
    f.bitsPerSample = 0;
    const int frameSize = d.ctx ? d.ctx->frame_size : 1152;
    if (s.codec == AudioCodec::Mp3) {
        // MPEGLAYER3WAVEFORMAT, one frame per chunk.
        f.formatTag = 0x55;
        // Counted in samples, not bytes, unlike the MP2 branch below.
        f.blockAlign = uint16_t(frameSize);
        Put16(f.extra, 1);  // MPEGLAYER3_ID_MPEG
        Put32(f.extra, 2);  // padding off
        // Bytes in a 1152-sample frame, where 144 is 1152 / 8: 144 * 128000 / 44100 gives 417,
        // rounded down.
        Put16(f.extra, uint16_t(144 * s.bitRate / s.sampleRate));
        Put16(f.extra, 1);  // frames per block
        Put16(f.extra, 1393);  // codec delay
    } else {
        // MPEG1WAVEFORMAT.
        f.formatTag = 0x50;
        f.blockAlign = uint16_t(144 * s.bitRate / s.sampleRate);
        Put16(f.extra, 2);  // layer 2
        Put32(f.extra, uint32_t(s.bitRate));
        Put16(f.extra, s.channels == 1 ? 8 : 1);  // single channel or stereo
        Put16(f.extra, 0);
        Put16(f.extra, 1);  // no emphasis
        Put16(f.extra, 0x10);  // MPEG-1
        Put32(f.extra, 0);
        Put32(f.extra, 0);
    }
    return f;
}

} // namespace mcmedia
