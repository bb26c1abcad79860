/*
 * Encodes PCM to AC-3 through FFmpeg's encoder behind a small C interface. Init settles the
 * channel mode and bit rate, opens the codec and stores an Encoder in the context's
 * private_context, which encoding and closing then use. Samples travel from interleaved A/52
 * order, through a per-channel index map, into one reusable planar float frame, and the finished
 * packets are copied to the caller's buffer. Defaults must be set before init, and wave-order
 * input must be remapped before it is encoded.
 */
#include "Aften/aften.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace {

// The A/52 bit rates, kbit/s.
const int kRates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};

// Channels per coding mode, without the LFE.
const int kModeChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

// Owned through private_context. There is no destructor, so aften_encode_close must free the three
// FFmpeg objects before deleting this.
struct Encoder {
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // Counts in samples, so it advances by 1536 per frame, padded frames included.
  int64_t pts = 0;
  // For each A/52 position, the channel of FFmpeg's layout.
  std::vector<int> toCodec;
};

// The wave-order layout of a coding mode (FFmpeg keeps wave order) and, for each A/52 position,
// its index there.
void Layout(int acmod, int lfe, AVChannelLayout* layout, std::vector<int>* toCodec) {
  uint64_t mask = 0;
  std::vector<uint64_t> a52;  // A/52 order
  switch (acmod) {
    case A52_ACMOD_MONO: a52 = {AV_CH_FRONT_CENTER}; break;
    case A52_ACMOD_3_0: a52 = {AV_CH_FRONT_LEFT, AV_CH_FRONT_CENTER, AV_CH_FRONT_RIGHT}; break;
    case A52_ACMOD_2_1: a52 = {AV_CH_FRONT_LEFT, AV_CH_FRONT_RIGHT, AV_CH_BACK_CENTER}; break;
    case A52_ACMOD_3_1: a52 = {AV_CH_FRONT_LEFT, AV_CH_FRONT_CENTER, AV_CH_FRONT_RIGHT, AV_CH_BACK_CENTER}; break;
    case A52_ACMOD_2_2: a52 = {AV_CH_FRONT_LEFT, AV_CH_FRONT_RIGHT, AV_CH_SIDE_LEFT, AV_CH_SIDE_RIGHT}; break;
    case A52_ACMOD_3_2:
      a52 = {AV_CH_FRONT_LEFT, AV_CH_FRONT_CENTER, AV_CH_FRONT_RIGHT, AV_CH_SIDE_LEFT, AV_CH_SIDE_RIGHT};
      break;
    default: a52 = {AV_CH_FRONT_LEFT, AV_CH_FRONT_RIGHT}; break;
  }
  if (lfe) a52.push_back(AV_CH_LOW_FREQUENCY);
  for (uint64_t c : a52) mask |= c;
  av_channel_layout_from_mask(layout, mask);
  toCodec->clear();
  // AVChannel values are bit numbers, so counting trailing zeros turns a mask bit into its
  // channel. For 3/2 with LFE the map becomes {0, 2, 1, 4, 5, 3}: A/52's second channel, the
  // centre, goes to plane 2.
  for (uint64_t c : a52)
    toCodec->push_back(av_channel_layout_index_from_channel(layout, static_cast<AVChannel>(__builtin_ctzll(c))));
}

// The index counts single interleaved samples, not frames. Integer formats scale to -1.0 up to
// just under 1.0; U8 is biased, so 128 is silence and 0 gives -1.0.
double Sample(const void* samples, size_t index, A52SampleFormat format) {
  switch (format) {
    case A52_SAMPLE_FMT_U8: return (static_cast<const uint8_t*>(samples)[index] - 128) / 128.0;
    case A52_SAMPLE_FMT_S16: return static_cast<const int16_t*>(samples)[index] / 32768.0;
    case A52_SAMPLE_FMT_S20:
    case A52_SAMPLE_FMT_S24: {
      const uint8_t* p = static_cast<const uint8_t*>(samples) + index * 3;
      // The three little-endian bytes go to the top of the word so that the shift back down
      // extends the sign: FF FF FF becomes 0xFFFFFF00, then -1. S20 keeps its value in the low 20
      // bits, hence the smaller divisor.
      const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
      return v / (format == A52_SAMPLE_FMT_S24 ? 8388608.0 : 524288.0);
    }
    case A52_SAMPLE_FMT_S32: return static_cast<const int32_t*>(samples)[index] / 2147483648.0;
    case A52_SAMPLE_FMT_FLT: return static_cast<const float*>(samples)[index];
    case A52_SAMPLE_FMT_DBL: return static_cast<const double*>(samples)[index];
  }
  return 0;
}

size_t SampleBytes(A52SampleFormat format) {
  switch (format) {
    case A52_SAMPLE_FMT_U8: return 1;
    case A52_SAMPLE_FMT_S16: return 2;
    case A52_SAMPLE_FMT_S20:
    case A52_SAMPLE_FMT_S24: return 3;
    case A52_SAMPLE_FMT_S32:
    case A52_SAMPLE_FMT_FLT: return 4;
    case A52_SAMPLE_FMT_DBL: return 8;
  }
  return 2;
}

// Drains the encoder until it has no packet ready, packing the output back to back. The total
// stays within one largest coded frame, the room the caller promises.
int Receive(Encoder* e, uint8_t* out) {
  int total = 0;
  while (avcodec_receive_packet(e->context, e->packet) == 0) {
    if (total + e->packet->size <= A52_MAX_CODED_FRAME_SIZE) {
      std::memcpy(out + total, e->packet->data, size_t(e->packet->size));
      total += e->packet->size;
    }
    av_packet_unref(e->packet);
  }
  return total;
}

}  // namespace

extern "C" {

void aften_set_defaults(AftenContext* s) {
  if (!s) return;
  std::memset(s, 0, sizeof(*s));
  s->params.encoding_mode = AFTEN_ENC_MODE_CBR;
  s->channels = -1;
  s->samplerate = -1;
  s->sample_format = A52_SAMPLE_FMT_S16;
  s->acmod = -1;
  s->lfe = -1;
  s->verbose = 1;
}

// The LFE bit (0x8) is taken off the count first, and the remaining channels pick the mode. The
// centre bit (0x4) separates layouts of equal size: four main channels are 3/1 with it and 2/2
// without. Six channels with mask 0x3F leave five, so 3/2 plus LFE.
int aften_wav_channels_to_acmod(int ch, unsigned int chmask, int* acmod, int* lfe) {
  if (!acmod || !lfe || ch < 1 || ch > 6) return -1;
  *lfe = (chmask & 0x8) ? 1 : 0;
  const int main = ch - *lfe;
  const bool center = (chmask & 0x4) != 0;
  switch (main) {
    case 1: *acmod = A52_ACMOD_MONO; break;
    case 2: *acmod = A52_ACMOD_STEREO; break;
    case 3: *acmod = center ? A52_ACMOD_3_0 : A52_ACMOD_2_1; break;
    case 4: *acmod = center ? A52_ACMOD_3_1 : A52_ACMOD_2_2; break;
    case 5: *acmod = A52_ACMOD_3_2; break;
    default: return -1;
  }
  return 0;
}

void aften_remap_wav_to_a52(void* samples, int n, int ch, A52SampleFormat fmt, int acmod) {
  // Wave order puts the centre after both fronts (and the LFE before the surrounds); A/52 puts the
  // centre between them and the LFE last.
  const bool center = acmod == A52_ACMOD_3_0 || acmod == A52_ACMOD_3_1 || acmod == A52_ACMOD_3_2;
  const bool lfe = ch > kModeChannels[acmod & 7];
  // Without a centre or an LFE the two orders agree, so the samples stay untouched.
  if (!samples || n <= 0 || (!center && !lfe)) return;
  const size_t bytes = SampleBytes(fmt);
  std::vector<uint8_t> frame(size_t(ch) * bytes);
  // Wave positions of the A/52 channels.
  std::vector<int> from;
  const int main = kModeChannels[acmod & 7];
  if (center) {
    from = {0, 2, 1};
    // An LFE sits before the surrounds in wave order, pushing them up by one. For six channels in
    // 3/2 the list ends as {0, 2, 1, 4, 5, 3}.
    for (int c = 3; c < main; ++c) from.push_back(c + (lfe ? 1 : 0));
  } else {
    for (int c = 0; c < main; ++c) from.push_back(c < 2 ? c : c + (lfe ? 1 : 0));
  }
  if (lfe) from.push_back(center ? 3 : 2);
  auto* data = static_cast<uint8_t*>(samples);
  for (int i = 0; i < n; ++i) {
    uint8_t* at = data + size_t(i) * size_t(ch) * bytes;
    // The copy is needed because the reorder overwrites positions that later channels still read
    // from.
    std::memcpy(frame.data(), at, frame.size());
    for (int c = 0; c < ch && c < int(from.size()); ++c)
      std::memcpy(at + size_t(c) * bytes, frame.data() + size_t(from[size_t(c)]) * bytes, bytes);
  }
}

int aften_encode_init(AftenContext* s) {
  if (!s || s->channels < 1 || s->channels > 6 || s->samplerate <= 0) return -1;
  // If either value is unset, both are derived again from the channel count, replacing one the
  // caller did set. The table is indexed by that count and assumes an LFE for six channels alone.
  if (s->acmod < 0 || s->lfe < 0) {
    const unsigned masks[7] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F};
    if (aften_wav_channels_to_acmod(s->channels, masks[s->channels], &s->acmod, &s->lfe) != 0) return -1;
  }
  // The channel count is the interleaving stride and must match the map that Layout builds. Dual
  // mono has two channels like stereo and would otherwise pass and be laid out as left and right.
  if (kModeChannels[s->acmod & 7] + s->lfe != s->channels || s->acmod == A52_ACMOD_DUAL_MONO) return -1;
  if (s->params.bitrate != 0 && std::find(std::begin(kRates), std::end(kRates), s->params.bitrate) == std::end(kRates))
    return -1;
  const AVCodec* codec = avcodec_find_encoder_by_name("ac3");
  if (!codec) return -1;
  auto* e = new (std::nothrow) Encoder();
  if (!e) return -1;
  e->context = avcodec_alloc_context3(codec);
  e->frame = av_frame_alloc();
  e->packet = av_packet_alloc();
  if (!e->context || !e->frame || !e->packet) {
    // Close finds the encoder through private_context, so it is stored even on failure; the FFmpeg
    // free calls accept members that are still null.
    s->private_context = e;
    aften_encode_close(s);
    return -1;
  }
  e->context->sample_fmt = AV_SAMPLE_FMT_FLTP;
  e->context->sample_rate = s->samplerate;
  Layout(s->acmod, s->lfe, &e->context->ch_layout, &e->toCodec);
  e->context->bit_rate = int64_t(s->params.bitrate) * 1000;
  if (avcodec_open2(e->context, codec, nullptr) < 0) {
    s->private_context = e;
    aften_encode_close(s);
    return -1;
  }
  // Read back after opening because a requested rate of 0 leaves the choice to the encoder.
  s->params.bitrate = int(e->context->bit_rate / 1000);
  // Format, sample count and layout must be set before av_frame_get_buffer, which sizes the planes
  // from them.
  e->frame->format = AV_SAMPLE_FMT_FLTP;
  e->frame->nb_samples = A52_SAMPLES_PER_FRAME;
  av_channel_layout_copy(&e->frame->ch_layout, &e->context->ch_layout);
  e->frame->sample_rate = s->samplerate;
  if (av_frame_get_buffer(e->frame, 0) < 0) {
    s->private_context = e;
    aften_encode_close(s);
    return -1;
  }
  s->private_context = e;
  return 0;
}

// A return of 0 is not an error: the encoder may hold a frame back until a later call or the
// flush. After a flush it takes no more samples, and further frames return -1.
int aften_encode_frame(AftenContext* s, uint8_t* frame_buffer, const void* samples, int count) {
  auto* e = s ? static_cast<Encoder*>(s->private_context) : nullptr;
  if (!e || !frame_buffer) return -1;
  if (!samples) {
    avcodec_send_frame(e->context, nullptr);  // a second flush is refused: nothing more comes
    return Receive(e, frame_buffer);
  }
  if (count < 0 || count > A52_SAMPLES_PER_FRAME) return -1;
  // The encoder may still hold a reference to the previous frame's buffer; this gives the frame
  // its own before the planes are overwritten.
  if (av_frame_make_writable(e->frame) < 0) return -1;
  const int ch = s->channels;
  for (int c = 0; c < ch; ++c) {
    auto* plane = reinterpret_cast<float*>(e->frame->extended_data[e->toCodec[size_t(c)]]);
    // A short last block is padded with silence to a full frame: with a count of 1000, samples
    // 1000 to 1535 become zero.
    for (int i = 0; i < A52_SAMPLES_PER_FRAME; ++i)
      plane[i] = i < count ? float(Sample(samples, size_t(i) * size_t(ch) + size_t(c), s->sample_format)) : 0.0f;
  }
  e->frame->pts = e->pts;
  e->pts += A52_SAMPLES_PER_FRAME;
  if (avcodec_send_frame(e->context, e->frame) < 0) return -1;
  return Receive(e, frame_buffer);
}

// Clearing private_context makes a second close harmless and makes later encode calls return -1.
// Output still held by the encoder is lost unless flushed first.
void aften_encode_close(AftenContext* s) {
  if (!s || !s->private_context) return;
  auto* e = static_cast<Encoder*>(s->private_context);
  av_packet_free(&e->packet);
  av_frame_free(&e->frame);
  avcodec_free_context(&e->context);
  delete e;
  s->private_context = nullptr;
}

}  // extern "C"
