/*
 * Turns interleaved 16-bit PCM into IMA, mu-law or plain 16-bit packets through libavcodec, behind
 * the AudioCodec component calls. The input format can change until AudioCodecInitialize opens the
 * codec. After that, AudioCodecAppendInputData queues samples in the instance and
 * AudioCodecProduceOutputPackets drains the queue in whole packets, so a caller alternates the
 * two. An append that carries no whole frame marks the end of the input and lets a short last
 * packet out. AudioCodecUninitialize drops the codec and the queue but keeps the chosen settings.
 */
#include "Internal.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

const uint32_t kMaxChannels = 2;

struct AudioEncoder : ComponentInstanceRecord {
  // The default input is 44.1 kHz stereo: two 16-bit samples make a 4-byte frame, and a PCM packet
  // is one frame. An encoder can therefore report sizes and be initialised before a format is set.
  explicit AudioEncoder(Component c, const ComponentRecord* r) : ComponentInstanceRecord(c), record(r) {
    input = AudioStreamBasicDescription{44100, kAudioFormatLinearPCM,
                                        kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked, 4, 1, 4, 2, 16, 0};
  }
  // CloseComponent deletes through the base pointer, so the virtual destructor is what releases
  // the codec here.
  ~AudioEncoder() override { Close(); }

  // The libav free functions accept null and reset the pointer, so this works on a half-built
  // encoder and when called twice. Input and quality are left alone for a later
  // AudioCodecInitialize.
  void Close() {
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
    pending.clear();
    initialised = false;
    ended = false;
  }

  // Points into the static component table, so it is not owned and outlives the instance.
  const ComponentRecord* record;
  AudioStreamBasicDescription input;
  uint32_t quality = 0x40;
  bool initialised = false;
  // Set by an append with no whole frame and cleared by the next one that brings data.
  bool ended = false;
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // Its size stays a multiple of the channel count: only whole frames go in or out, and the input
  // format is locked while the encoder is initialised.
  std::vector<int16_t> pending;  // interleaved input frames not yet encoded
};

// The record type decides whether the downcast is valid, because image compressors are opened as
// plain ComponentInstanceRecord objects. The instance is dereferenced, so it must still be open.
AudioEncoder* AsEncoder(ComponentInstance codec) {
  if (!codec || !qtlayer::Lookup(codec->component)) return nullptr;
  const ComponentRecord* record = qtlayer::Lookup(codec->component);
  return record->type == kAudioEncoderComponentType ? static_cast<AudioEncoder*>(codec) : nullptr;
}

uint32_t FramesPerPacket(const ComponentRecord& record) { return record.codec == AV_CODEC_ID_ADPCM_IMA_QT ? 64 : 1; }

// An IMA packet holds 64 four-bit codes (32 bytes) and a 2-byte header for each channel, which
// makes 34 bytes mono and 68 stereo. The PCM formats have one frame per packet, so mu-law stereo
// takes 2 bytes and 16-bit stereo 4.
uint32_t BytesPerPacket(const ComponentRecord& record, uint32_t channels) {
  switch (record.codec) {
    case AV_CODEC_ID_ADPCM_IMA_QT: return 34 * channels;
    case AV_CODEC_ID_PCM_MULAW: return channels;
    default: return 2 * channels;
  }
}

// The byte counts must agree with the channel count, 2 for mono and 4 for stereo, which rules out
// padded samples. AudioCodecAppendInputData divides by mBytesPerFrame and relies on this check to
// keep it above zero.
bool Acceptable(const AudioStreamBasicDescription& f) {
  return f.mFormatID == kAudioFormatLinearPCM && (f.mFormatFlags & kAudioFormatFlagIsSignedInteger) &&
         !(f.mFormatFlags & (kAudioFormatFlagIsFloat | kAudioFormatFlagIsBigEndian)) && f.mBitsPerChannel == 16 &&
         f.mChannelsPerFrame >= 1 && f.mChannelsPerFrame <= kMaxChannels && f.mSampleRate >= 1000 &&
         f.mSampleRate <= 192000 && f.mFramesPerPacket == 1 && f.mBytesPerFrame == 2 * f.mChannelsPerFrame &&
         f.mBytesPerPacket == f.mBytesPerFrame;
}

// Computed from the current input on each call, so rate and channels follow whatever input format
// was last accepted.
AudioStreamBasicDescription OutputFormat(const AudioEncoder& e) {
  const ComponentRecord& r = *e.record;
  AudioStreamBasicDescription out{};
  out.mSampleRate = e.input.mSampleRate;
  out.mFormatID = r.subType;
  out.mChannelsPerFrame = e.input.mChannelsPerFrame;
  out.mFramesPerPacket = FramesPerPacket(r);
  out.mBytesPerPacket = BytesPerPacket(r, out.mChannelsPerFrame);
  // IMA leaves bytes per frame and bits per channel at zero, since 34 bytes for 64 frames gives no
  // whole number of bytes per frame.
  if (r.codec != AV_CODEC_ID_ADPCM_IMA_QT) {
    out.mBytesPerFrame = out.mBytesPerPacket;
    out.mBitsPerChannel = r.codec == AV_CODEC_ID_PCM_MULAW ? 8 : 16;
    out.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    if (r.codec == AV_CODEC_ID_PCM_S16BE) out.mFormatFlags |= kAudioFormatFlagIsBigEndian;
  }
  return out;
}

template <class T>
ComponentResult Put(const T& value, uint32_t* size, void* data) {
  // The size is both input and output: it brings the room in data and returns the bytes written.
  // On an error neither is changed.
  if (!size || !data) return kAudioCodecBadPropertySizeError;
  if (*size < sizeof(T)) return kAudioCodecBadPropertySizeError;
  std::memcpy(data, &value, sizeof(T));
  *size = sizeof(T);
  return kAudioCodecNoError;
}

// The size of a property this encoder answers, 0 for one it does not know.
uint32_t PropertySize(AudioCodecPropertyID property) {
  // These cases have to match the ones AudioCodecGetProperty answers, or a caller would be told a
  // wrong size or an unknown property.
  switch (property) {
    case kAudioCodecPropertyCurrentInputFormat:
    case kAudioCodecPropertyCurrentOutputFormat:
      return sizeof(AudioStreamBasicDescription);
    case kAudioCodecPropertyMaximumNumberInputChannels:
    case kAudioCodecPropertyPacketFrameSize:
    case kAudioCodecPropertyMaximumPacketByteSize:
    case kAudioCodecPropertyMinimumNumberOutputPackets:
    case kAudioCodecPropertyHasVariablePacketByteSizes:
    case kAudioCodecPropertyQualitySetting:
      return sizeof(uint32_t);
    default:
      return 0;
  }
}

}  // namespace

namespace qtlayer {

// Returns null when the linked libavcodec lacks the encoder or memory runs out. The record's type
// is not checked here, because OpenComponent has already done so. The caller owns the result and
// frees it with CloseComponent.
ComponentInstanceRecord* OpenAudioEncoder(Component c) {
  const ComponentRecord* record = Lookup(c);
  if (!record || !avcodec_find_encoder(record->codec)) return nullptr;
  return new (std::nothrow) AudioEncoder(c, record);
}

}  // namespace qtlayer

ComponentResult AudioCodecGetPropertyInfo(ComponentInstance codec, AudioCodecPropertyID property, uint32_t* size,
                                          Boolean* writable) {
  AudioEncoder* e = AsEncoder(codec);
  if (!e) return badComponentInstance;
  uint32_t bytes = PropertySize(property);
  // The cookie is a known property of size 0, so it must bypass the test that treats 0 as unknown.
  if (property == kAudioCodecPropertyMagicCookie) bytes = 0;  // none of these formats has one
  else if (!bytes) return kAudioCodecUnknownPropertyError;
  if (size) *size = bytes;
  // The writable properties are the two that AudioCodecSetProperty accepts.
  if (writable)
    *writable = property == kAudioCodecPropertyCurrentInputFormat || property == kAudioCodecPropertyQualitySetting;
  return kAudioCodecNoError;
}

ComponentResult AudioCodecGetProperty(ComponentInstance codec, AudioCodecPropertyID property, uint32_t* size,
                                      void* data) {
  AudioEncoder* e = AsEncoder(codec);
  if (!e) return badComponentInstance;
  switch (property) {
    case kAudioCodecPropertyCurrentInputFormat: return Put(e->input, size, data);
    case kAudioCodecPropertyCurrentOutputFormat: return Put(OutputFormat(*e), size, data);
    case kAudioCodecPropertyMaximumNumberInputChannels: return Put(kMaxChannels, size, data);
    case kAudioCodecPropertyPacketFrameSize: return Put(FramesPerPacket(*e->record), size, data);
    // Depends on the input channels, so it should be read after the input format is set: IMA gives
    // 68 for the default stereo and 34 for mono.
    case kAudioCodecPropertyMaximumPacketByteSize:
      return Put(BytesPerPacket(*e->record, e->input.mChannelsPerFrame), size, data);
    case kAudioCodecPropertyMinimumNumberOutputPackets: return Put(uint32_t(1), size, data);
    case kAudioCodecPropertyHasVariablePacketByteSizes: return Put(uint32_t(0), size, data);
    case kAudioCodecPropertyQualitySetting: return Put(e->quality, size, data);
    case kAudioCodecPropertyMagicCookie:
      if (size) *size = 0;
      return kAudioCodecNoError;
    default: return kAudioCodecUnknownPropertyError;
  }
}

ComponentResult AudioCodecSetProperty(ComponentInstance codec, AudioCodecPropertyID property, uint32_t size,
                                      const void* data) {
  AudioEncoder* e = AsEncoder(codec);
  if (!e) return badComponentInstance;
  if (!data) return kAudioCodecBadPropertySizeError;
  switch (property) {
    case kAudioCodecPropertyCurrentInputFormat: {
      // The open codec and the queued samples are laid out for the current channel count, so the
      // format is fixed until AudioCodecUninitialize.
      if (e->initialised) return kAudioCodecStateError;
      if (size < sizeof(AudioStreamBasicDescription)) return kAudioCodecBadPropertySizeError;
      // Checked in a local copy first, so a refused format leaves the previous one in force.
      AudioStreamBasicDescription format;
      std::memcpy(&format, data, sizeof(format));
      if (!Acceptable(format)) return kAudioCodecUnsupportedFormatError;
      e->input = format;
      return kAudioCodecNoError;
    }
    case kAudioCodecPropertyQualitySetting:
      if (size < sizeof(uint32_t)) return kAudioCodecBadPropertySizeError;
      std::memcpy(&e->quality, data, sizeof(uint32_t));
      return kAudioCodecNoError;
    default:
      return kAudioCodecUnknownPropertyError;
  }
}

ComponentResult AudioCodecInitialize(ComponentInstance codec, const AudioStreamBasicDescription* inputFormat,
                                     const AudioStreamBasicDescription* outputFormat, const void*, uint32_t) {
  AudioEncoder* e = AsEncoder(codec);
  if (!e) return badComponentInstance;
  if (e->initialised) return kAudioCodecStateError;
  // A null input format keeps the one already set. An accepted one stays stored even if a later
  // step here fails.
  if (inputFormat) {
    if (!Acceptable(*inputFormat)) return kAudioCodecUnsupportedFormatError;
    e->input = *inputFormat;
  }
  // A zero field in the requested output means no preference. Rates are compared in whole hertz,
  // so 44100.5 matches 44100.
  if (outputFormat && ((outputFormat->mFormatID && outputFormat->mFormatID != e->record->subType) ||
                       (outputFormat->mChannelsPerFrame && outputFormat->mChannelsPerFrame != e->input.mChannelsPerFrame) ||
                       (outputFormat->mSampleRate > 0 && uint32_t(outputFormat->mSampleRate) != uint32_t(e->input.mSampleRate))))
    return kAudioCodecUnsupportedFormatError;
  const AVCodec* avcodec = avcodec_find_encoder(e->record->codec);
  if (!avcodec) return kAudioCodecUnspecifiedError;
  e->context = avcodec_alloc_context3(avcodec);
  e->frame = av_frame_alloc();
  e->packet = av_packet_alloc();
  // Close also frees whichever of the three did get allocated.
  if (!e->context || !e->frame || !e->packet) {
    e->Close();
    return kAudioCodecUnspecifiedError;
  }
  e->context->sample_rate = int(e->input.mSampleRate);
  av_channel_layout_default(&e->context->ch_layout, int(e->input.mChannelsPerFrame));
  // The IMA encoder takes one plane per channel, while the PCM encoders take interleaved samples.
  // The copy loop in AudioCodecProduceOutputPackets follows this choice.
  e->context->sample_fmt = e->record->codec == AV_CODEC_ID_ADPCM_IMA_QT ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S16;
  e->context->time_base = AVRational{1, e->context->sample_rate};
  if (avcodec_open2(e->context, avcodec, nullptr) < 0) {
    e->Close();
    return kAudioCodecUnspecifiedError;
  }
  e->initialised = true;
  e->ended = false;
  return kAudioCodecNoError;
}

ComponentResult AudioCodecUninitialize(ComponentInstance codec) {
  AudioEncoder* e = AsEncoder(codec);
  if (!e) return badComponentInstance;
  // Samples still queued are discarded, so the caller has to produce the last packets first.
  e->Close();
  return kAudioCodecNoError;
}

ComponentResult AudioCodecAppendInputData(ComponentInstance codec, const void* inputData, uint32_t* inputDataByteSize,
                                          uint32_t* numberPackets, const AudioStreamPacketDescription*) {
  AudioEncoder* e = AsEncoder(codec);
  if (!e) return badComponentInstance;
  if (!e->initialised) return kAudioCodecStateError;
  if (!inputDataByteSize) return kAudioCodecBadPropertySizeError;
  const uint32_t frameBytes = e->input.mBytesPerFrame;
  // Only whole frames are taken, and the count is reported back. With stereo input, 10 bytes yield
  // 2 frames and a returned size of 8, leaving the caller to resend the other 2 bytes.
  uint32_t frames = *inputDataByteSize / frameBytes;
  // A packet count of zero sets no limit; it does not mean an empty append.
  if (numberPackets && *numberPackets) frames = std::min(frames, *numberPackets);
  // Anything shorter than one frame counts as the end of the input too. The data pointer is tested
  // only in the other branch, so it may be null here.
  if (frames == 0) {
    e->ended = true;
  } else {
    if (!inputData) return kAudioCodecBadPropertySizeError;
    const auto* samples = static_cast<const int16_t*>(inputData);
    // The samples are copied, so the caller can reuse its buffer at once.
    e->pending.insert(e->pending.end(), samples, samples + size_t(frames) * e->input.mChannelsPerFrame);
    e->ended = false;
  }
  *inputDataByteSize = frames * frameBytes;
  if (numberPackets) *numberPackets = frames;
  return kAudioCodecNoError;
}

ComponentResult AudioCodecProduceOutputPackets(ComponentInstance codec, void* outputData, uint32_t* outputDataByteSize,
                                               uint32_t* numberPackets, AudioStreamPacketDescription* packetDescription,
                                               uint32_t* status) {
  AudioEncoder* e = AsEncoder(codec);
  if (!e) return badComponentInstance;
  if (!e->initialised) return kAudioCodecStateError;
  if (!outputData || !outputDataByteSize || !numberPackets) return kAudioCodecBadPropertySizeError;
  const uint32_t channels = e->input.mChannelsPerFrame;
  const uint32_t framesPerPacket = FramesPerPacket(*e->record);
  const uint32_t bytesPerPacket = BytesPerPacket(*e->record, channels);
  // With 150 stereo frames queued, IMA gives 2 packets and keeps 22 frames, or 3 packets once the
  // input has ended. The caller's packet count and buffer then limit this: 200 bytes hold only 2
  // packets of 68.
  const size_t available = e->pending.size() / channels;
  uint32_t packets = uint32_t(available / framesPerPacket);
  // The end of the input lets a short last packet out, padded with silence.
  if (e->ended && available % framesPerPacket) ++packets;
  packets = std::min({packets, *numberPackets, *outputDataByteSize / bytesPerPacket});
  uint32_t written = 0;
  size_t consumed = 0;
  auto* out = static_cast<uint8_t*>(outputData);
  // PCM packets go through the encoder in one frame of many packets; IMA one packet at a time.
  const uint32_t perCall = framesPerPacket == 1 ? packets : 1;
  // With no packets the PCM step is 0, but the loop is not entered; otherwise PCM finishes in a
  // single pass.
  for (uint32_t done = 0; done < packets; done += perCall) {
    const uint32_t frames = perCall * framesPerPacket;
    AVFrame* f = e->frame;
    // Unreferencing also clears the frame's fields, so sample count, format and layout must be set
    // again before av_frame_get_buffer can size the new buffer.
    av_frame_unref(f);
    f->nb_samples = int(frames);
    f->format = e->context->sample_fmt;
    av_channel_layout_copy(&f->ch_layout, &e->context->ch_layout);
    if (av_frame_get_buffer(f, 0) < 0) return kAudioCodecUnspecifiedError;
    for (uint32_t i = 0; i < frames; ++i) {
      for (uint32_t c = 0; c < channels; ++c) {
        const size_t at = (consumed + i) * channels + c;
        // Positions past the queue read as zero, which is the silence that fills the last IMA
        // packet.
        const int16_t value = at < e->pending.size() ? e->pending[at] : 0;
        if (e->context->sample_fmt == AV_SAMPLE_FMT_S16P)
          reinterpret_cast<int16_t*>(f->data[c])[i] = value;
        else
          reinterpret_cast<int16_t*>(f->data[0])[i * channels + c] = value;
      }
    }
    // The clamp keeps the later erase inside the queue: a padded third packet would move 128 to
    // 192, but only 150 frames exist.
    consumed = std::min(consumed + frames, available);
    // Relies on these encoders returning one packet for each frame sent, without delay.
    if (avcodec_send_frame(e->context, f) < 0 || avcodec_receive_packet(e->context, e->packet) < 0)
      return kAudioCodecUnspecifiedError;
    const uint32_t size = uint32_t(e->packet->size);
    if (written + size > *outputDataByteSize) {
      av_packet_unref(e->packet);
      return kAudioCodecNotEnoughBufferSpaceError;
    }
    std::memcpy(out + written, e->packet->data, size);
    written += size;
    av_packet_unref(e->packet);
  }
  // The queue is trimmed once after the loop, because the sample positions above count from its
  // original front.
  e->pending.erase(e->pending.begin(), e->pending.begin() + std::ptrdiff_t(consumed * channels));
  // The array needs room for one entry per packet. Packets have a constant size, so the third
  // stereo IMA packet starts at 136; the 0 means the frame count does not vary.
  if (packetDescription)
    for (uint32_t i = 0; i < packets; ++i)
      packetDescription[i] = AudioStreamPacketDescription{int64_t(i) * bytesPerPacket, 0, bytesPerPacket};
  *outputDataByteSize = written;
  *numberPackets = packets;
  // If room for one IMA packet takes 64 of 150 frames, the 86 left report more output. After two
  // packets the 22 left do so only when the input has ended.
  const size_t left = e->pending.size() / channels;
  if (status) {
    if (packets == 0) *status = kAudioCodecProduceOutputPacketNeedsMoreInputData;
    else if (left >= framesPerPacket || (e->ended && left > 0)) *status = kAudioCodecProduceOutputPacketSuccessHasMore;
    else *status = kAudioCodecProduceOutputPacketSuccess;
  }
  return kAudioCodecNoError;
}
