/*
 * Plays back a media file: libavformat splits it into packets, and one video and one audio decoder
 * turn those into pictures in the chosen layout and blocks of 16-bit PCM. Times are in 100 ns
 * units counted from the start of the file. Both streams share one demuxer, so packets met while
 * looking for the other kind wait in a queue of their own stream, and the calls that move the
 * demuxer run under one lock. Seeking lands before the target, and the pull methods then drop or
 * cut what was decoded too early.
 */
#include <Media/MediaReader.h>

#include "FrameConverter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace mcmedia {

namespace {

constexpr AVRational kUnits = {1, int(kUnitsPerSecond)};
constexpr int64_t kNoTime = INT64_MIN;
constexpr int64_t kSeekPreroll = 5000000;  // 0.5 s

// Decoding state of one selected stream; an index of -1 means none. It owns the codec context and
// the queued packets, while stream belongs to the open format context and must not be used after
// that is closed.
struct StreamDecoder {
    int index = -1;
    AVStream* stream = nullptr;
    AVCodecContext* ctx = nullptr;
    std::deque<AVPacket*> queue;
    bool flushed = false;  // the end of input was sent to the decoder
    bool done = false;     // the decoder gave everything
    int64_t seekTarget = kNoTime;
    int64_t nextTime = kNoTime;  // follows the last delivered unit when stamps are missing

    void ClearQueue()
    {
        // av_packet_free clears only the loop's copy of the pointer, so the queue has to be
        // emptied afterwards.
        for (AVPacket* p : queue)
            av_packet_free(&p);
        queue.clear();
    }
    void Reset()
    {
        ClearQueue();
        // Besides dropping old pictures or samples, this lets a decoder that was drained at the
        // end of the file accept packets again.
        if (ctx)
            avcodec_flush_buffers(ctx);
        flushed = false;
        done = false;
        nextTime = kNoTime;
    }
    void Free()
    {
        ClearQueue();
        avcodec_free_context(&ctx);
        index = -1;
        stream = nullptr;
        seekTarget = kNoTime;
        nextTime = kNoTime;
        flushed = done = false;
    }
};

} // namespace

// Its methods take no lock themselves: MediaReader's methods hold it while calling them, and
// Impl's methods call each other, which would deadlock on this non-recursive mutex if they locked
// too.
class MediaReader::Impl {
public:
    ~Impl() { Close(); }

    MediaStatus Open(const std::string& path);
    void Close();
    MediaStatus Select(StreamDecoder& dec, int index, AVMediaType type);
    MediaStatus NextVideo(VideoFrame& frame);
    MediaStatus NextAudio(AudioBlock& block);
    MediaStatus Seek(int64_t time);

    void UpdateDiscard();
    MediaStatus ReadInto(StreamDecoder& dec);
    MediaStatus Receive(StreamDecoder& dec, AVFrame* frame);
    int64_t ToUnits(int64_t ts, AVRational tb) const;

    mutable std::mutex lock;  // one demuxer serves the video and the audio puller
    std::string path;
    AVFormatContext* fmt = nullptr;
    std::vector<StreamInfo> streams;
    StreamDecoder video;
    StreamDecoder audio;
    bool demuxEof = false;
    int64_t startOffset = 0;  // file start time in 100 ns units
    PixelLayout layout = PixelLayout::RGB32;
    FrameConverter converter;
    SwrContext* swr = nullptr;
    // The input format, rate and channel layout that swr was built for; NextAudio() compares each
    // frame with them.
    int swrFormat = -1;
    int swrRate = 0;
    AVChannelLayout swrLayout = {};
    // Shared by the video and audio paths, so each releases its contents before it returns or
    // reads on.
    AVFrame* frame = nullptr;
};

int64_t MediaReader::Impl::ToUnits(int64_t ts, AVRational tb) const
{
    // With a time base of 1/90000 and a file that starts at 1 s, a stamp of 180000 is 20000000
    // units, less 10000000, so 1 s. Callers sort out missing stamps first.
    return av_rescale_q(ts, tb, kUnits) - startOffset;
}

MediaStatus MediaReader::Impl::Open(const std::string& p)
{
    Close();
    int ret = avformat_open_input(&fmt, p.c_str(), nullptr, nullptr);
    if (ret < 0) {
        // avformat_open_input frees its context when it fails, so there is nothing to close.
        fmt = nullptr;
        return MediaStatus::FromAv(ret == AVERROR(ENOENT) ? MediaErrc::NotFound : MediaErrc::Unsupported,
                                   "cannot open " + p, ret);
    }
    ret = avformat_find_stream_info(fmt, nullptr);
    if (ret < 0) {
        Close();
        return MediaStatus::FromAv(MediaErrc::Unsupported, "cannot read the streams of " + p, ret);
    }
    path = p;
    // FFmpeg gives the start time in microseconds, hence the factor of 10.
    startOffset = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time * 10 : 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* s = fmt->streams[i];
        const AVCodecParameters* par = s->codecpar;
        StreamInfo info;
        info.index = int(i);
        info.codecName = avcodec_get_name(par->codec_id);
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            info.duration = av_rescale_q(s->duration, s->time_base, kUnits);
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            info.kind = StreamKind::Video;
            info.width = par->width;
            info.height = par->height;
            // The average rate comes first; the stream's base rate stands in when no average is
            // known. At 30000/1001 a picture lasts 333667 units.
            AVRational rate = s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0 ? s->avg_frame_rate
                                                                                      : s->r_frame_rate;
            if (rate.num > 0 && rate.den > 0) {
                info.frameRateNum = rate.num;
                info.frameRateDen = rate.den;
                info.avgTimePerFrame = av_rescale(kUnitsPerSecond, rate.den, rate.num);
            }
            AVRational sar = av_guess_sample_aspect_ratio(fmt, const_cast<AVStream*>(s), nullptr);
            if (sar.num > 0 && sar.den > 0) {
                info.aspectNum = sar.num;
                info.aspectDen = sar.den;
            }
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            info.kind = StreamKind::Audio;
            info.sampleRate = par->sample_rate;
            info.channels = par->ch_layout.nb_channels;
        }
        // Streams of other kinds are listed too, so a position in this list equals FFmpeg's stream
        // index. NextVideo() relies on that.
        streams.push_back(info);
    }
    frame = av_frame_alloc();
    if (!frame) {
        Close();
        return MediaStatus(MediaErrc::Codec, "out of memory");
    }
    const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Passing the video stream as the related one favours audio from the same programme.
    const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, v >= 0 ? v : -1, nullptr, 0);
    if (v < 0 && a < 0) {
        Close();
        return MediaStatus(MediaErrc::Unsupported, p + " holds no video or audio stream");
    }
    // A stream whose decoder is missing is left unselected; the other one still plays.
    MediaStatus vs = v >= 0 ? Select(video, v, AVMEDIA_TYPE_VIDEO) : MediaStatus::Ok();
    MediaStatus as = a >= 0 ? Select(audio, a, AVMEDIA_TYPE_AUDIO) : MediaStatus::Ok();
    // Nothing can be decoded. The video error is reported first, the audio error only if video had
    // none.
    if (video.index < 0 && audio.index < 0) {
        Close();
        return !vs ? vs : as;
    }
    return MediaStatus::Ok();
}

void MediaReader::Impl::Close()
{
    // The decoders go before the format context because they hold pointers to its streams. Each
    // call accepts what was never created, so Open() can use this to undo a partial start. The
    // chosen layout survives.
    video.Free();
    audio.Free();
    swr_free(&swr);
    av_channel_layout_uninit(&swrLayout);
    swrFormat = -1;
    swrRate = 0;
    av_frame_free(&frame);
    avformat_close_input(&fmt);
    streams.clear();
    demuxEof = false;
    startOffset = 0;
    path.clear();
}

MediaStatus MediaReader::Impl::Select(StreamDecoder& dec, int index, AVMediaType type)
{
    if (!fmt)
        return MediaStatus(MediaErrc::WrongState, "no file is open");
    // Choosing the current stream again changes nothing: its decoder and queued packets stay.
    if (index == dec.index)
        return MediaStatus::Ok();
    // Checked before the old decoder is freed, so a wrong index leaves the selection as it was.
    // Failures further down leave this kind unselected.
    if (index >= 0 && (unsigned(index) >= fmt->nb_streams || fmt->streams[index]->codecpar->codec_type != type))
        return MediaStatus(MediaErrc::InvalidArgument, "stream " + std::to_string(index) + " is not of that kind");
    dec.Free();
    // Done at once so that a failure below doesn't leave the demuxer delivering packets for a
    // stream without a decoder.
    UpdateDiscard();
    if (index < 0)
        return MediaStatus::Ok();
    AVStream* s = fmt->streams[index];
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    if (!codec)
        return MediaStatus(MediaErrc::Unsupported,
                           std::string("no decoder for ") + avcodec_get_name(s->codecpar->codec_id));
    if (type == AVMEDIA_TYPE_VIDEO &&
        (s->codecpar->width > kMaxPictureSide || s->codecpar->height > kMaxPictureSide))
        return MediaStatus(MediaErrc::Unsupported, PictureTooLargeText(s->codecpar->width, s->codecpar->height));
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return MediaStatus(MediaErrc::Codec, "out of memory");
    int ret = avcodec_parameters_to_context(ctx, s->codecpar);
    if (ret >= 0) {
        // Pictures the stream says are larger further on are refused by the decoder.
        ctx->max_pixels = int64_t(kMaxPictureSide) * kMaxPictureSide;
        // The time base lets the decoder make sense of packet stamps, and a thread count of 0 lets
        // FFmpeg choose the number.
        ctx->pkt_timebase = s->time_base;
        ctx->thread_count = 0;
        ret = avcodec_open2(ctx, codec, nullptr);
    }
    if (ret < 0) {
        avcodec_free_context(&ctx);
        return MediaStatus::FromAv(MediaErrc::Codec, std::string("cannot open the ") + codec->name + " decoder", ret);
    }
    // Set only after the decoder is open, so a selected stream has a usable context. Its packets
    // start from the demuxer's present position, as nothing seeks here.
    dec.index = index;
    dec.stream = s;
    dec.ctx = ctx;
    UpdateDiscard();
    return MediaStatus::Ok();
}

void MediaReader::Impl::UpdateDiscard()
{
    // Needs an open file. Packets of unused streams can then be dropped inside the demuxer instead
    // of being handed out and thrown away here.
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const bool used = int(i) == video.index || int(i) == audio.index;
        fmt->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
}

MediaStatus MediaReader::Impl::ReadInto(StreamDecoder& dec)
{
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return MediaStatus(MediaErrc::Codec, "out of memory");
    // Reads until this decoder has a packet or the file ends. Success with an empty queue
    // therefore means the end of input, which Receive() answers by draining the decoder.
    while (dec.queue.empty() && !demuxEof) {
        const int ret = av_read_frame(fmt, pkt);
        // Some demuxers report another error when the data runs out, so the I/O layer's end flag
        // is checked as well.
        if (ret == AVERROR_EOF || (ret < 0 && fmt->pb && avio_feof(fmt->pb))) {
            demuxEof = true;
            break;
        }
        if (ret == AVERROR(EAGAIN))
            continue;
        if (ret < 0) {
            // Reported once; what was read before still plays out, then both streams end.
            demuxEof = true;
            av_packet_free(&pkt);
            return MediaStatus::FromAv(MediaErrc::Io, "cannot read " + path, ret);
        }
        StreamDecoder* target = pkt->stream_index == video.index   ? &video
                                : pkt->stream_index == audio.index ? &audio
                                                                   : nullptr;
        if (target) {
            AVPacket* kept = av_packet_alloc();
            if (!kept) {
                av_packet_free(&pkt);
                return MediaStatus(MediaErrc::Codec, "out of memory");
            }
            // Moves the data without copying it and leaves pkt blank for the next read.
            av_packet_move_ref(kept, pkt);
            target->queue.push_back(kept);
        } else {
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    return MediaStatus::Ok();
}

MediaStatus MediaReader::Impl::Receive(StreamDecoder& dec, AVFrame* out)
{
    if (!dec.ctx)
        return MediaStatus(MediaErrc::WrongState, "no stream of that kind is selected");
    for (;;) {
        if (dec.done)
            return MediaStatus(MediaErrc::EndOfStream, "end of stream");
        // The decoder is asked for output before it gets more input, since one packet may yield
        // several frames. Only EAGAIN, its request for more data, leads on to reading.
        int ret = avcodec_receive_frame(dec.ctx, out);
        if (ret >= 0)
            return MediaStatus::Ok();
        if (ret == AVERROR_EOF) {
            dec.done = true;
            continue;
        }
        if (ret != AVERROR(EAGAIN))
            return MediaStatus::FromAv(MediaErrc::Codec, "decoding failed", ret);
        MediaStatus st = ReadInto(dec);
        if (!st)
            return st;
        if (!dec.queue.empty()) {
            AVPacket* pkt = dec.queue.front();
            dec.queue.pop_front();
            // The decoder has just asked for input, so it has room for this packet.
            ret = avcodec_send_packet(dec.ctx, pkt);
            av_packet_free(&pkt);
            // A damaged packet is skipped; the decoder resynchronises on the next one.
            if (ret < 0 && ret != AVERROR_INVALIDDATA && ret != AVERROR(EAGAIN))
                return MediaStatus::FromAv(MediaErrc::Codec, "decoding failed", ret);
        } else if (!dec.flushed) {
            // The empty packet starts draining: decoders that hold frames back for reordering or
            // threading now give them out and then report the end.
            avcodec_send_packet(dec.ctx, nullptr);
            dec.flushed = true;
        } else {
            // Still no frame after draining was requested: ending here keeps the loop from running
            // forever.
            dec.done = true;
        }
    }
}

MediaStatus MediaReader::Impl::NextVideo(VideoFrame& out)
{
    for (;;) {
        MediaStatus st = Receive(video, frame);
        if (!st)
            return st;
        const int64_t ts = frame->best_effort_timestamp;
        // A picture without a stamp starts where the last one stopped, or at 0 when there was none
        // since opening or seeking.
        int64_t start = ts != AV_NOPTS_VALUE ? ToUnits(ts, video.stream->time_base)
                                             : (video.nextTime != kNoTime ? video.nextTime : 0);
        int64_t length = frame->pkt_duration > 0 ? av_rescale_q(frame->pkt_duration, video.stream->time_base, kUnits) : 0;
        // Without a duration on the frame the stream's average is used, and failing that 1/25 s,
        // or 400000 units.
        if (length <= 0) {
            const StreamInfo& info = streams[size_t(video.index)];
            length = info.avgTimePerFrame > 0 ? info.avgTimePerFrame : kUnitsPerSecond / 25;
        }
        const int64_t stop = start + length;
        // Also updated for pictures dropped below, so that missing stamps are still counted
        // correctly on the way to a seek target.
        video.nextTime = stop;
        // The picture showing at the target is kept whole. For a target of 5000000, one from
        // 4400000 to 4800000 is dropped and one from 4800000 to 5200000 is delivered with its real
        // start.
        if (video.seekTarget != kNoTime && stop <= video.seekTarget) {
            av_frame_unref(frame);
            continue;
        }
        video.seekTarget = kNoTime;
        // The status is returned only at the end, so that the frame is released even when the
        // conversion fails.
        st = converter.ToLayout(frame, layout, out.data);
        out.layout = layout;
        out.width = frame->width;
        out.height = frame->height;
        out.start = start;
        out.stop = stop;
        out.keyFrame = frame->key_frame != 0 || frame->pict_type == AV_PICTURE_TYPE_I;
        av_frame_unref(frame);
        return st;
    }
}

MediaStatus MediaReader::Impl::NextAudio(AudioBlock& out)
{
    for (;;) {
        MediaStatus st = Receive(audio, frame);
        if (!st)
            return st;
        const int rate = frame->sample_rate;
        const int channels = frame->ch_layout.nb_channels;
        if (rate <= 0 || channels <= 0 || frame->nb_samples <= 0) {
            av_frame_unref(frame);
            continue;
        }
        AVChannelLayout inLayout = {};
        // Some files give only a channel count. The resampler needs a real layout, so the usual
        // one for that count is taken, such as stereo for 2.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, channels);
        else
            av_channel_layout_copy(&inLayout, &frame->ch_layout);
        // The resampler is kept between frames and rebuilt only when the incoming format, rate or
        // layout changes, or after a seek has freed it.
        if (!swr || swrFormat != frame->format || swrRate != rate ||
            av_channel_layout_compare(&swrLayout, &inLayout) != 0) {
            swr_free(&swr);
            // Same rate and channels out: only the sample format changes.
            int ret = swr_alloc_set_opts2(&swr, &inLayout, AV_SAMPLE_FMT_S16, rate, &inLayout,
                                          AVSampleFormat(frame->format), rate, 0, nullptr);
            if (ret >= 0)
                ret = swr_init(swr);
            if (ret < 0) {
                swr_free(&swr);
                av_channel_layout_uninit(&inLayout);
                av_frame_unref(frame);
                return MediaStatus::FromAv(MediaErrc::Unsupported, "no conversion to 16-bit PCM", ret);
            }
            swrFormat = frame->format;
            swrRate = rate;
            av_channel_layout_uninit(&swrLayout);
            av_channel_layout_copy(&swrLayout, &inLayout);
        }
        av_channel_layout_uninit(&inLayout);
        // An upper limit that sizes the buffer at 2 bytes per sample and channel. The output is
        // interleaved, so a single destination pointer is enough; the buffer is cut to the real
        // count afterwards.
        const int capacity = swr_get_out_samples(swr, frame->nb_samples);
        out.pcm.resize(size_t(std::max(capacity, 0)) * size_t(channels) * 2);
        uint8_t* dst = out.pcm.data();
        const int got = swr_convert(swr, &dst, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
        if (got < 0) {
            av_frame_unref(frame);
            return MediaStatus::FromAv(MediaErrc::Codec, "PCM conversion failed", got);
        }
        out.pcm.resize(size_t(got) * size_t(channels) * 2);
        const int64_t ts = frame->best_effort_timestamp;
        // The stamp is read before this, because releasing the frame resets its fields.
        av_frame_unref(frame);
        int64_t start = ts != AV_NOPTS_VALUE ? ToUnits(ts, audio.stream->time_base)
                                             : (audio.nextTime != kNoTime ? audio.nextTime : 0);
        out.sampleRate = rate;
        out.channels = channels;
        out.start = start;
        // Taken from the samples actually produced: 1024 of them at 48000 Hz last 213333 units.
        out.stop = start + av_rescale(got, kUnitsPerSecond, rate);
        audio.nextTime = out.stop;
        if (audio.seekTarget != kNoTime) {
            // The block ends at or before the target, so it is dropped whole and the target stays
            // set for the next one.
            if (out.stop <= audio.seekTarget || got == 0)
                continue;
            if (out.start < audio.seekTarget) {
                // Cut the samples before the one playing at the target, counting in samples.
                const int64_t first = av_rescale(out.start, rate, kUnitsPerSecond);
                const int64_t wanted = av_rescale_rnd(audio.seekTarget, rate, kUnitsPerSecond, AV_ROUND_DOWN);
                // At 48000 Hz a block starting at 9900000 has first = 47520; a target of 10000000
                // gives wanted = 48000, so 480 samples go and the block starts at 10000000. The
                // limits keep rounding from yielding a negative count or more than the block
                // holds.
                const int64_t skip = std::min<int64_t>(got, std::max<int64_t>(0, wanted - first));
                out.pcm.erase(out.pcm.begin(), out.pcm.begin() + skip * channels * 2);
                out.start = av_rescale(first + skip, kUnitsPerSecond, rate);
                if (out.pcm.empty())
                    continue;
            }
            // Cleared by the first block that is delivered, so later ones pass uncut.
            audio.seekTarget = kNoTime;
        }
        if (out.pcm.empty())
            continue;
        return MediaStatus::Ok();
    }
}

MediaStatus MediaReader::Impl::Seek(int64_t time)
{
    if (!fmt)
        return MediaStatus(MediaErrc::WrongState, "no file is open");
    if (time < 0)
        return MediaStatus(MediaErrc::InvalidArgument, "negative seek time");
    // Start a little early: audio decoders need the frames before the target to rebuild their
    // overlap, and the pictures and samples before the target are dropped after decoding.
    const int64_t ts = (time + startOffset - kSeekPreroll) / 10;  // AV_TIME_BASE units
    // A target of 2 s in a file starting at 0 asks for 1500000 microseconds. As that is also the
    // upper limit, the demuxer has to land at or before it; the older call below is the second
    // attempt.
    int ret = avformat_seek_file(fmt, -1, INT64_MIN, ts, ts, 0);
    if (ret < 0)
        ret = av_seek_frame(fmt, -1, ts, AVSEEK_FLAG_BACKWARD);
    if (ret < 0) {
        // The container can't seek: start over and decode up to the target.
        const std::string p = path;
        // Open() closes the file first, which clears the path and both selections, so they are
        // saved here and restored below. If reopening fails, the reader stays closed.
        const int v = video.index;
        const int a = audio.index;
        const PixelLayout keep = layout;
        MediaStatus st = Open(p);
        if (!st)
            return st;
        layout = keep;
        if (!(st = Select(video, v, AVMEDIA_TYPE_VIDEO)) || !(st = Select(audio, a, AVMEDIA_TYPE_AUDIO)))
            return st;
    }
    // Queued packets and decoder contents belong to the old position. Both streams are reset
    // because the shared demuxer has moved for both.
    video.Reset();
    audio.Reset();
    demuxEof = false;
    swr_free(&swr);
    swrFormat = -1;
    // Each stream clears its own target when it delivers again, so pulling one doesn't affect the
    // other. A target past the end drops everything and leads to the end of stream.
    video.seekTarget = time;
    audio.seekTarget = time;
    return MediaStatus::Ok();
}

MediaReader::MediaReader() : m_impl(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl type.
MediaReader::~MediaReader() = default;

MediaStatus MediaReader::Open(const std::string& path)
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->Open(path);
}
void MediaReader::Close()
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->Close();
}
bool MediaReader::IsOpen() const
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->fmt != nullptr;
}
// Returns the live list, not a copy. Open(), Close() and a Seek() that has to reopen the file
// empty or refill it, so entries shouldn't be held across those calls.
const std::vector<StreamInfo>& MediaReader::Streams() const { return m_impl->streams; }

int64_t MediaReader::Duration() const
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    if (!m_impl->fmt)
        return 0;
    // The container's own figure is in microseconds. Without one the longest stream counts, and
    // the result is 0 if no stream has a known duration.
    if (m_impl->fmt->duration != AV_NOPTS_VALUE && m_impl->fmt->duration > 0)
        return m_impl->fmt->duration * 10;
    int64_t longest = 0;
    for (const StreamInfo& s : m_impl->streams)
        longest = std::max(longest, s.duration);
    return longest;
}

int MediaReader::VideoStream() const
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->video.index;
}
int MediaReader::AudioStream() const
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->audio.index;
}

MediaStatus MediaReader::SelectVideoStream(int index)
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    // A negative index switches video off, which also stops its packets from being queued.
    return m_impl->Select(m_impl->video, index, AVMEDIA_TYPE_VIDEO);
}

MediaStatus MediaReader::SelectAudioStream(int index)
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->Select(m_impl->audio, index, AVMEDIA_TYPE_AUDIO);
}

void MediaReader::SetVideoLayout(PixelLayout layout)
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    // Applies from the next picture on, as the conversion happens when a picture is pulled.
    m_impl->layout = layout;
}
PixelLayout MediaReader::VideoLayout() const
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->layout;
}

MediaStatus MediaReader::NextVideoFrame(VideoFrame& frame)
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    // Checked under the lock, so the file can't be closed between this test and the decoding.
    if (!m_impl->fmt)
        return MediaStatus(MediaErrc::WrongState, "no file is open");
    return m_impl->NextVideo(frame);
}

MediaStatus MediaReader::NextAudioBlock(AudioBlock& block)
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    if (!m_impl->fmt)
        return MediaStatus(MediaErrc::WrongState, "no file is open");
    return m_impl->NextAudio(block);
}

MediaStatus MediaReader::Seek(int64_t time)
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->Seek(time);
}

} // namespace mcmedia
