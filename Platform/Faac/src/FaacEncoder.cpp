/*
 * Implements the FAAC-style calls on top of libavcodec's AAC encoder. Opening builds an Encoder
 * with a default configuration and an open codec; a new configuration replaces that codec and is
 * taken only before the first encode call. Encoding turns interleaved PCM into planar float, sends
 * it to the codec and moves the finished packets into a queue. Each call hands out at most one
 * queued frame, so a caller flushes repeatedly until it gets 0.
 */
#include "Faac/faac.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

// Samples per channel in one AAC LC frame. The input size told to the caller rests on it, so
// OpenCodec refuses a codec with another frame size.
const unsigned kFrameSamples = 1024;
// The largest raw AAC frame of one channel (6144 bits) plus room for an ADTS header.
const unsigned kMaxChannelBytes = 6144 / 8;
const unsigned kAdtsHeader = 7;

// The state behind a handle. The caller edits current through a pointer, while applied holds what
// the codec was opened with; encoding reads only applied, so edits do nothing until they are set.
struct Encoder
{
    unsigned long sampleRate = 0;
    unsigned channels = 0;
    faacEncConfiguration current = {};
    faacEncConfiguration applied = {};
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Finished raw frames, oldest first. The codec may release several at once, but a call returns
    // only one.
    std::deque<std::vector<unsigned char>> ready;
    // Counted in samples per channel, not in frames.
    int64_t pts = 0;
    bool started = false;
    bool flushing = false;
    bool ended = false; // a short last frame was taken; only flushing may follow
};

Encoder* From(faacEncHandle handle) { return static_cast<Encoder*>(handle); }

// Drops the codec and all stream progress but keeps frame, packet and both configurations, so that
// OpenCodec can put a new context in place.
void CloseCodec(Encoder* e)
{
    avcodec_free_context(&e->context);
    e->ready.clear();
    e->pts = 0;
    e->started = e->flushing = e->ended = false;
}

// Opens the new context completely before the old one is closed, so a failure leaves the encoder
// as it was.
bool OpenCodec(Encoder* e, const faacEncConfiguration& config)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec)
        return false;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return false;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = static_cast<int>(e->sampleRate);
    av_channel_layout_default(&context->ch_layout, static_cast<int>(e->channels));
    // The configuration counts per channel and the codec in total: 64000 with two channels becomes
    // 128000. Zero stands for 64000 per channel.
    context->bit_rate = static_cast<int64_t>(config.bitRate ? config.bitRate : 64000) * e->channels;
    context->cutoff = static_cast<int>(config.bandWidth);
    context->profile = FF_PROFILE_AAC_LOW;
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // These private options must be set before avcodec_open2, which reads them. Mid/side and
    // intensity coding are never on together.
    av_opt_set_int(context->priv_data, "aac_ms", config.jointmode == JOINT_MS ? 1 : 0, 0);
    av_opt_set_int(context->priv_data, "aac_is", config.jointmode == JOINT_IS ? 1 : 0, 0);
    av_opt_set_int(context->priv_data, "aac_tns", config.useTns ? 1 : 0, 0);
    // The codec fills in frame_size while opening, so it can only be checked afterwards.
    if (avcodec_open2(context, codec, nullptr) < 0 || context->frame_size != static_cast<int>(kFrameSamples)) {
        avcodec_free_context(&context);
        return false;
    }
    CloseCodec(e);
    e->context = context;
    return true;
}

bool Acceptable(const Encoder* e, const faacEncConfiguration& c)
{
    if (c.mpegVersion != MPEG4 && c.mpegVersion != MPEG2)
        return false;
    if (c.aacObjectType != LOW)
        return false;
    // 24-bit input is refused because faacEncEncode has no branch for it and would read it as
    // 32-bit.
    if (c.inputFormat != FAAC_INPUT_16BIT && c.inputFormat != FAAC_INPUT_32BIT && c.inputFormat != FAAC_INPUT_FLOAT)
        return false;
    if (c.outputFormat != RAW_STREAM && c.outputFormat != ADTS_STREAM)
        return false;
    if (c.useLfe)
        return false;
    // A frame holds at most 6144 bits per channel.
    const unsigned long maxPerChannel = kMaxChannelBytes * 8 * e->sampleRate / kFrameSamples;
    // At 44100 Hz the limit is 6144 * 44100 / 1024 = 264600 bits per second for each channel.
    if (c.bitRate > maxPerChannel)
        return false;
    if (c.bandWidth > e->sampleRate / 2)
        return false;
    return true;
}

// Takes the packets the codec has finished.
int Collect(Encoder* e)
{
    for (;;) {
        const int got = avcodec_receive_packet(e->context, e->packet);
        // EAGAIN means the codec wants more input and EOF that a flush is complete; neither is an
        // error.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return 0;
        if (got < 0)
            return -1;
        // The bytes are copied because the unref below releases the packet's data.
        e->ready.emplace_back(e->packet->data, e->packet->data + e->packet->size);
        av_packet_unref(e->packet);
    }
}

// The position in the table is the index that MPEG-4 headers use, for example 4 for 44100. Only
// exact rates match; others give 15.
int SampleRateIndex(unsigned long rate)
{
    static const unsigned long kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    for (int i = 0; i < 13; ++i)
        if (kRates[i] == rate)
            return i;
    return 15;
}

// Writes the seven bytes before a raw frame of frameBytes bytes. For MPEG-4, 44100 Hz, stereo and
// 300 bytes the length is 307 and the result is FF F1 50 80 26 7F FC.
void WriteAdtsHeader(const Encoder* e, unsigned char* out, unsigned frameBytes)
{
    // The ADTS length field counts the header too.
    const unsigned length = frameBytes + kAdtsHeader;
    const int rate = SampleRateIndex(e->sampleRate);
    const unsigned mpeg2 = e->applied.mpegVersion == MPEG2 ? 1 : 0;
    out[0] = 0xFF;
    out[1] = static_cast<unsigned char>(0xF0 | (mpeg2 << 3) | 0x1); // no CRC
    // ADTS stores the object type minus one. The channel number is split, its top bit here and the
    // lower two in the next byte.
    out[2] = static_cast<unsigned char>(((LOW - 1) << 6) | (rate << 2) | ((e->channels >> 2) & 1));
    out[3] = static_cast<unsigned char>(((e->channels & 3) << 6) | ((length >> 11) & 3));
    out[4] = static_cast<unsigned char>((length >> 3) & 0xFF);
    out[5] = static_cast<unsigned char>(((length & 7) << 5) | 0x1F);
    out[6] = 0xFC;
}

} // namespace

extern "C" {

faacEncHandle faacEncOpen(unsigned long sampleRate, unsigned int numChannels, unsigned long* inputSamples,
                          unsigned long* maxOutputBytes)
{
    if (!inputSamples || !maxOutputBytes || sampleRate == 0 || numChannels == 0 || numChannels > 8)
        return nullptr;
    Encoder* e = new (std::nothrow) Encoder;
    if (!e)
        return nullptr;
    e->sampleRate = sampleRate;
    e->channels = numChannels;
    faacEncConfiguration& c = e->current;
    c.version = 105;
    c.name = "Mattecraft AAC";
    c.copyright = "";
    c.mpegVersion = MPEG4;
    c.aacObjectType = LOW;
    c.jointmode = JOINT_MS;
    c.useTns = 0;
    c.bitRate = 64000;
    c.bandWidth = 0;
    c.quantqual = 100;
    c.outputFormat = ADTS_STREAM;
    c.inputFormat = FAAC_INPUT_32BIT;
    c.shortctl = SHORTCTL_NORMAL;
    e->frame = av_frame_alloc();
    e->packet = av_packet_alloc();
    // faacEncClose also copes with a half-built encoder, since the libav free functions accept
    // null pointers.
    if (!e->frame || !e->packet || !Acceptable(e, c) || !OpenCodec(e, c)) {
        faacEncClose(e);
        return nullptr;
    }
    // For stereo the caller is told 2048 samples and 768 * 2 + 7 = 1543 bytes.
    e->applied = c;
    *inputSamples = kFrameSamples * numChannels;
    *maxOutputBytes = kMaxChannelBytes * numChannels + kAdtsHeader;
    return e;
}

faacEncConfigurationPtr faacEncGetCurrentConfiguration(faacEncHandle handle)
{
    // This is the live structure, not a copy; it stays valid until the handle is closed.
    return handle ? &From(handle)->current : nullptr;
}

int faacEncSetConfiguration(faacEncHandle handle, faacEncConfigurationPtr config)
{
    Encoder* e = From(handle);
    if (!e || !config)
        return 0;
    // config may point at current itself, so its values are copied before current is written.
    const faacEncConfiguration wanted = *config;
    // OpenCodec comes last because its success already replaces the codec. On refusal the caller's
    // edits in current are overwritten with the applied values.
    if (e->started || !Acceptable(e, wanted) || !OpenCodec(e, wanted)) {
        e->current = e->applied;
        return 0;
    }
    e->applied = wanted;
    e->current = wanted;
    return 1;
}

int faacEncGetDecoderSpecificInfo(faacEncHandle handle, unsigned char** buffer, unsigned long* size)
{
    Encoder* e = From(handle);
    if (!e || !buffer || !size)
        return -1;
    *buffer = nullptr;
    *size = 0;
    // The two-byte AudioSpecificConfig of AAC LC: object type, rate index, channel configuration.
    const int rate = SampleRateIndex(e->sampleRate);
    // On this path *buffer stays null and *size 0. For 48000 Hz stereo, index 3, the bytes written
    // below are 0x11 and 0x90.
    if (rate > 12 || e->channels > 7)
        return -1;
    *buffer = static_cast<unsigned char*>(std::malloc(2));
    if (!*buffer)
        return -1;
    (*buffer)[0] = static_cast<unsigned char>((LOW << 3) | (rate >> 1));
    (*buffer)[1] = static_cast<unsigned char>(((rate & 1) << 7) | (e->channels << 3));
    *size = 2;
    return 0;
}

int faacEncEncode(faacEncHandle handle, int32_t* inputBuffer, unsigned int samplesInput, unsigned char* outputBuffer,
                  unsigned int bufferSize)
{
    Encoder* e = From(handle);
    if (!e || !outputBuffer)
        return -1;
    // samplesInput counts all channels together, so 2048 stereo samples are 1024 per channel.
    const unsigned frames = samplesInput / e->channels;
    if (samplesInput % e->channels || frames > kFrameSamples || (samplesInput && !inputBuffer))
        return -1;
    e->started = true;
    if (samplesInput == 0) {
        // The null frame that starts the flush is sent once; later empty calls only collect what
        // is left.
        if (!e->flushing) {
            e->flushing = true;
            if (avcodec_send_frame(e->context, nullptr) < 0)
                return -1;
        }
    } else {
        if (e->flushing || e->ended)
            return -1;
        // The codec may still hold the previous buffer, so each call lets go of it and allocates a
        // new one.
        av_frame_unref(e->frame);
        e->frame->format = AV_SAMPLE_FMT_FLTP;
        e->frame->nb_samples = static_cast<int>(frames);
        e->frame->sample_rate = static_cast<int>(e->sampleRate);
        if (av_channel_layout_copy(&e->frame->ch_layout, &e->context->ch_layout) < 0
            || av_frame_get_buffer(e->frame, 0) < 0)
            return -1;
        const unsigned format = e->applied.inputFormat;
        for (unsigned c = 0; c < e->channels; ++c) {
            float* plane = reinterpret_cast<float*>(e->frame->extended_data[c]);
            for (unsigned i = 0; i < frames; ++i) {
                // Interleaved to planar: in stereo, sample 5 of channel 1 is read from position
                // 11.
                const unsigned at = i * e->channels + c;
                float value;
                // The int32_t pointer is only a carrier; the applied format decides how it is
                // read. All three formats use the 16-bit scale, so 16384 becomes 0.5 even as float
                // or 32-bit input.
                if (format == FAAC_INPUT_16BIT)
                    value = reinterpret_cast<const int16_t*>(inputBuffer)[at] / 32768.0f;
                else if (format == FAAC_INPUT_FLOAT)
                    value = reinterpret_cast<const float*>(inputBuffer)[at] / 32768.0f;
                else
                    value = static_cast<float>(inputBuffer[at]) / 32768.0f;
                plane[i] = value;
            }
        }
        e->frame->pts = e->pts;
        e->pts += frames;
        if (frames < kFrameSamples)
            e->ended = true;
        if (avcodec_send_frame(e->context, e->frame) < 0)
            return -1;
    }
    if (Collect(e) < 0)
        return -1;
    if (e->ready.empty())
        return 0;
    const std::vector<unsigned char>& next = e->ready.front();
    const unsigned header = e->applied.outputFormat == ADTS_STREAM ? kAdtsHeader : 0;
    // The frame stays queued, so a later call with a larger buffer can still fetch it. This call's
    // PCM has already been sent and must not be passed again.
    if (next.size() + header > bufferSize)
        return -1;
    if (header)
        WriteAdtsHeader(e, outputBuffer, static_cast<unsigned>(next.size()));
    std::memcpy(outputBuffer + header, next.data(), next.size());
    const int written = static_cast<int>(next.size() + header);
    // next refers into the queue, so the pop must follow the copy and the size calculation.
    e->ready.pop_front();
    return written;
}

// Frees the codec, any frames not yet fetched and the handle itself; a null handle gives -1.
int faacEncClose(faacEncHandle handle)
{
    Encoder* e = From(handle);
    if (!e)
        return -1;
    CloseCodec(e);
    av_frame_free(&e->frame);
    av_packet_free(&e->packet);
    delete e;
    return 0;
}

} // extern "C"
