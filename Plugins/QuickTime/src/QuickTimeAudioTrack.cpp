// The audio track of a QuickTime writer pin: PCM as it comes, MP3 passed through, or the sound fed
// through an audio encoder with an input format it accepts (converted when it has to be).
#include <QuickTimeWriter/CQuickTimeInputPin.h>
#include <QuickTimeWriter/CQuickTimeWriter.h>

#include <Com/Com.h>
#include <DirectShow/Uuids.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const GUID kSubtypeMp3 = CFormatsHelper::FourCCSubtype(0x55);
// Bounds one call to the encoder; the packet description array in EncodeAudio has exactly this
// many entries.
const uint32_t kMaxPacketsPerCall = 100;

// Stores the high byte first whatever the processor's order: 0x1234 becomes 0x12, 0x34. The handle
// is dereferenced on each call, so no pointer is kept across a move of its block.
void PutBe16(Handle h, long at, uint16_t v) {
  auto* p = reinterpret_cast<uint8_t*>(*h + at);
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void PutBe32(Handle h, long at, uint32_t v) {
  auto* p = reinterpret_cast<uint8_t*>(*h + at);
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// The sound description record: version 0 (36 bytes) or 1 (52 bytes).
Handle SoundDescription(int version, OSType format, uint16_t channels, uint16_t bits, int16_t compressionId,
                        uint32_t rate, uint32_t bytesPerPacket, uint32_t bytesPerFrame) {
  // The cleared handle leaves every field not written below at zero. A null result is caught in
  // SetupAudioTrack together with a failed data handle.
  const long size = version ? 52 : 36;
  Handle h = NewHandleClear(size);
  if (!h) return nullptr;
  PutBe32(h, 0, uint32_t(size));
  PutBe32(h, 4, format);
  PutBe16(h, 16, uint16_t(version));
  PutBe16(h, 24, channels);
  PutBe16(h, 26, bits);
  PutBe16(h, 28, uint16_t(compressionId));
  // The rate is 16.16 fixed point: 44100 is 0xAC44 and is stored as 0xAC440000.
  PutBe32(h, 32, rate << 16);
  if (version) {
    PutBe32(h, 40, bytesPerPacket);
    PutBe32(h, 44, bytesPerFrame);
  }
  return h;
}

// The size passed to the codec comes from T, so the variable must have exactly the property's
// type. Callers preset it to zero for the case where the codec refuses.
template <class T>
bool Read(ComponentInstance codec, AudioCodecPropertyID property, T* value) {
  uint32_t size = sizeof(T);
  return AudioCodecGetProperty(codec, property, &size, value) == kAudioCodecNoError;
}

}  // namespace

HRESULT CQuickTimeInputPin::SetInputFormat(AudioStreamBasicDescription* in) {
  return AudioCodecSetProperty(m_encoder, kAudioCodecPropertyCurrentInputFormat, sizeof(*in), in) == kAudioCodecNoError
             ? S_OK : E_FAIL;
}

// Called when the encoder rejects the source format. It tries fewer channels, then the encoder's
// sample rates, then the encoder's current format, and finally sets up a converter from the source
// to the accepted format. The result is left in the caller's description.
HRESULT CQuickTimeInputPin::NegotiateInput(const WAVEFORMATEX& wf, AudioStreamBasicDescription* in) {
  // Packed PCM has one frame per packet, so both sizes are equal and must follow each change of
  // channels or bits: 2 channels of 16 bits give 4 bytes, 1 channel gives 2.
  auto recompute = [in]() { in->mBytesPerPacket = in->mBytesPerFrame = in->mChannelsPerFrame * in->mBitsPerChannel / 8; };
  bool accepted = false;
  uint32_t channels = 0;
  if (Read(m_encoder, kAudioCodecPropertyMaximumNumberInputChannels, &channels) && channels > 0 &&
      channels < in->mChannelsPerFrame) {
    in->mChannelsPerFrame = channels;
    recompute();
    accepted = SUCCEEDED(SetInputFormat(in));
  }
  uint32_t size = 0;
  if (!accepted && AudioCodecGetPropertyInfo(m_encoder, kAudioCodecPropertyAvailableInputSampleRates, &size, nullptr) ==
                       kAudioCodecNoError && size >= sizeof(AudioValueRange)) {
    // The size check above ensures at least one entry.
    std::vector<AudioValueRange> ranges(size / sizeof(AudioValueRange));
    size = uint32_t(ranges.size() * sizeof(AudioValueRange));
    if (AudioCodecGetProperty(m_encoder, kAudioCodecPropertyAvailableInputSampleRates, &size, ranges.data()) ==
        kAudioCodecNoError) {
      // The codec may return fewer ranges than it announced; the surplus entries are dropped.
      ranges.resize(size / sizeof(AudioValueRange));
      const uint32_t source = wf.nSamplesPerSec;
      bool multiple = false;
      // A single rate the source rate is a whole multiple of.
      for (const AudioValueRange& r : ranges) {
        const uint32_t d = uint32_t(r.mMaximum);
        if (r.mMaximum > 0 && r.mMinimum == r.mMaximum && d > 0 && source % d == 0) {
          multiple = true;
          accepted = SUCCEEDED(SetInputFormat(in));
          break;
        }
      }
      for (size_t i = 0; !accepted && i < ranges.size(); ++i) {
        const AudioValueRange& r = ranges[i];
        if (!(r.mMaximum > 0)) continue;
        // A true range is tried only at its upper end. Single rates are tried below at their
        // multiples.
        if (r.mMinimum != r.mMaximum) {
          in->mSampleRate = r.mMaximum;
          accepted = SUCCEEDED(SetInputFormat(in));
          continue;
        }
        bool earlier = false;
        double previous = 0;
        // Looks for the first accepted multiple not below the source rate, to avoid losing
        // bandwidth. For a source of 32000 and a rate of 11025, 11025 and 22050 are accepted but
        // too low, and 33075 ends the search.
        for (int k = 1; k <= 11 && !accepted; ++k) {
          in->mSampleRate = r.mMaximum * k;
          if (SUCCEEDED(SetInputFormat(in))) {
            earlier = true;
            previous = in->mSampleRate;
            if (in->mSampleRate >= source) accepted = true;
          } else if (earlier) {
            // A refusal after an accepted multiple goes back to that one. If 33075 were refused in
            // the example, 22050 would be set again, as the codec must end up with the format left
            // in the description.
            in->mSampleRate = previous;
            accepted = SUCCEEDED(SetInputFormat(in));
            break;
          }
        }
      }
      if (multiple && !accepted) in->mSampleRate = source;
    }
  }
  if (!accepted) {
    AudioStreamBasicDescription wanted{};
    if (!Read(m_encoder, kAudioCodecPropertyCurrentInputFormat, &wanted)) return E_FAIL;
    // Only the first difference is adopted, bit depth before sample rate, and the whole format if
    // both agree. A refusal of this one attempt ends the negotiation.
    if (wanted.mBitsPerChannel != in->mBitsPerChannel) {
      in->mBitsPerChannel = wanted.mBitsPerChannel;
      recompute();
    } else if (wanted.mSampleRate != in->mSampleRate) {
      in->mSampleRate = wanted.mSampleRate;
    } else {
      *in = wanted;
    }
    if (FAILED(SetInputFormat(in))) return E_FAIL;
  }
  // The converter's target mirrors the accepted format. One channel of 16 bits at 22050 gives a
  // block of 2 bytes and 44100 bytes per second.
  WAVEFORMATEX target{};
  target.wFormatTag = WAVE_FORMAT_PCM;
  target.nChannels = WORD(in->mChannelsPerFrame);
  target.nSamplesPerSec = DWORD(in->mSampleRate);
  target.wBitsPerSample = WORD(in->mBitsPerChannel);
  target.nBlockAlign = WORD(target.nChannels * target.wBitsPerSample / 8);
  target.nAvgBytesPerSec = target.nBlockAlign * target.nSamplesPerSec;
  m_converter = new (std::nothrow) CAudioFormatsHelper;
  if (!m_converter || FAILED(m_converter->SetSourceFormat(&wf)) || FAILED(m_converter->SetTargetFormat(&target)))
    return E_FAIL;
  // Encoded frames are counted at the converted rate, so the track's time scale has to follow it.
  // SetupAudioTrack restores the source scale if encoding is given up later.
  m_timeScale = TimeScale(target.nSamplesPerSec);
  return S_OK;
}

// Chooses between encoding, MP3 pass-through and plain PCM, then builds the sound description, the
// data buffer and the track. An encoder that cannot be opened or configured is not an error: the
// sound is recorded as PCM.
HRESULT CQuickTimeInputPin::SetupAudioTrack() {
  const WAVEFORMATEX* wf = GetWaveFormat(&m_mt);
  // WriteAudioSample divides by both of these values, so a format with either at zero is refused
  // here.
  if (!wf || wf->nAvgBytesPerSec == 0 || wf->nBlockAlign == 0) return E_FAIL;
  // Room for two seconds of input: 44100 Hz, 16-bit stereo is 176400 bytes per second and gives
  // 352800.
  m_dataCapacity = 2 * wf->nAvgBytesPerSec;
  // Values already set on the pin win; zero means that the filter's setting is used.
  if (!m_quality) m_quality = m_filter->AudioQuality();
  if (!m_code) m_code = m_filter->GetAudioCodec();
  m_mp3 = IsEqualGUID(m_mt.subtype, kSubtypeMp3) || IsEqualGUID(m_mt.subtype, MEDIASUBTYPE_MPEG2_AUDIO);
  // Sound that is already MPEG audio is never encoded again, whatever codec is selected.
  DWORD code = m_mp3 ? 0 : m_code;
  m_variablePackets = FALSE;
  m_timeScale = TimeScale(wf->nSamplesPerSec);

  AudioStreamBasicDescription in{}, out{};
  bool encoding = false;
  if (code) {
    ComponentDescription looking{kAudioEncoderComponentType, code, 0, 0, 0};
    Component component = FindNextComponent(nullptr, &looking);
    m_encoder = component ? OpenComponent(component) : nullptr;
    if (m_encoder) {
      in = AudioStreamBasicDescription{double(wf->nSamplesPerSec), kAudioFormatLinearPCM,
                                       kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked, wf->nBlockAlign, 1,
                                       wf->nBlockAlign, wf->nChannels, wf->wBitsPerSample, 0};
      const ComponentResult result =
          AudioCodecSetProperty(m_encoder, kAudioCodecPropertyCurrentInputFormat, sizeof(in), &in);
      if (result == kAudioCodecNoError) encoding = true;
      else if (result == kAudioCodecUnsupportedFormatError) encoding = SUCCEEDED(NegotiateInput(*wf, &in));
    }
    if (encoding && !Read(m_encoder, kAudioCodecPropertyCurrentOutputFormat, &out)) {
      out = AudioStreamBasicDescription{};
      out.mSampleRate = in.mSampleRate;
      out.mFormatID = code;
      out.mChannelsPerFrame = in.mChannelsPerFrame;
    }
    if (encoding) {
      uint32_t value = 0;
      // Only fields the codec left at zero are filled in, so values it did report are kept.
      if (out.mFramesPerPacket == 0 && Read(m_encoder, kAudioCodecPropertyPacketFrameSize, &value))
        out.mFramesPerPacket = value;
      if (out.mBytesPerPacket == 0 && Read(m_encoder, kAudioCodecPropertyMaximumPacketByteSize, &value) &&
          value <= out.mFramesPerPacket)
        out.mBytesPerPacket = value;
      if (out.mBytesPerFrame == 0 && out.mFramesPerPacket) out.mBytesPerFrame = out.mBytesPerPacket / out.mFramesPerPacket;
      encoding = AudioCodecInitialize(m_encoder, &in, &out, nullptr, 0) == kAudioCodecNoError;
    }
    if (encoding) {
      uint32_t mode = 0, variable = 0;
      // A bit rate control mode of 0 is constant. Codecs without that property count as fixed only
      // if they report no variable packet sizes and all three output sizes are known.
      if (Read(m_encoder, kAudioCodecPropertyBitRateControlMode, &mode)) {
        m_variablePackets = mode != 0;
      } else {
        Read(m_encoder, kAudioCodecPropertyHasVariablePacketByteSizes, &variable);
        m_variablePackets = !(variable == 0 && out.mBytesPerPacket && out.mBytesPerFrame && out.mFramesPerPacket);
      }
    }
    // Every failure on the encoder path ends here. Encoder, converter and time scale are put back,
    // so that the PCM branch below and WriteAudioSample see a pin that never had an encoder.
    if (!encoding) {
      code = 0;
      if (m_encoder) CloseComponent(m_encoder);
      m_encoder = nullptr;
      delete m_converter;
      m_converter = nullptr;
      m_timeScale = TimeScale(wf->nSamplesPerSec);
    }
  }

  if (m_encoder) {
    uint32_t quality = 0;
    switch (m_quality) {
      case codecLowQuality: quality = 0x20; break;
      case codecNormalQuality: quality = 0x40; break;
      case codecHighQuality: quality = 0x60; break;
      case codecMaxQuality:
      case codecLosslessQuality: quality = 0x7F; break;
      default: break;
    }
    // An unlisted quality leaves the codec's own default in place.
    if (quality) {
      AudioCodecSetProperty(m_encoder, kAudioCodecPropertyQualitySetting, sizeof(quality), &quality);
      if (m_variablePackets) AudioCodecSetProperty(m_encoder, kAudioCodecPropertySoundQualityForVBR, sizeof(quality), &quality);
    }
    uint32_t packetBytes = 0, packets = 0;
    if (Read(m_encoder, kAudioCodecPropertyMaximumPacketByteSize, &packetBytes) && packetBytes > 0 &&
        Read(m_encoder, kAudioCodecPropertyMinimumNumberOutputPackets, &packets) && packets > 0 &&
        uint64_t(packetBytes) * packets * 100 > m_dataCapacity)
      m_dataCapacity = packetBytes * packets * 100;
    // Compressed formats often report zero bits per channel, so the input's values stand in.
    const uint16_t channels = uint16_t(out.mChannelsPerFrame ? out.mChannelsPerFrame : in.mChannelsPerFrame);
    const uint16_t bits = uint16_t(out.mBitsPerChannel ? out.mBitsPerChannel : in.mBitsPerChannel);
    // The compression id is -2 for variable packets and -1 for fixed ones; uncompressed sound
    // below uses 0.
    m_soundDescription = SoundDescription(1, out.mFormatID, channels, bits, m_variablePackets ? -2 : -1,
                                          uint32_t(out.mSampleRate), packetBytes, out.mBytesPerFrame);
    // The cookie holds the codec's decoder settings and is optional: if any step fails, the
    // description goes without it and setup continues.
    uint32_t cookieSize = 0;
    if (m_soundDescription &&
        AudioCodecGetPropertyInfo(m_encoder, kAudioCodecPropertyMagicCookie, &cookieSize, nullptr) == kAudioCodecNoError &&
        cookieSize > 0) {
      Handle cookie = NewHandle(long(cookieSize));
      if (cookie && AudioCodecGetProperty(m_encoder, kAudioCodecPropertyMagicCookie, &cookieSize, *cookie) ==
                        kAudioCodecNoError)
        AddSoundDescriptionExtension(m_soundDescription, cookie, FourCC('w', 'a', 'v', 'e'));
      if (cookie) DisposeHandle(cookie);
    }
    // EncodeAudio needs both after the local descriptions are gone: one to count output frames,
    // the other to cut the input into whole frames.
    m_framesPerPacket = out.mFramesPerPacket;
    m_inputBlockAlign = in.mBytesPerFrame;
  } else if (m_mp3) {
    m_soundDescription = SoundDescription(1, FourCC('.', 'm', 'p', '3'), wf->nChannels, wf->wBitsPerSample, -2,
                                          wf->nSamplesPerSec, 0, 0);
    m_variablePackets = TRUE;
  } else {
    // 8-bit PCM in a wave format is unsigned, which is 'raw ', while wider samples are signed
    // little-endian, which is 'sowt'. The data can therefore be copied unchanged.
    m_soundDescription = SoundDescription(0, wf->wBitsPerSample == 8 ? FourCC('r', 'a', 'w', ' ') : FourCC('s', 'o', 'w', 't'),
                                          wf->nChannels, wf->wBitsPerSample, 0, wf->nSamplesPerSec, 0, 0);
  }
  m_data = NewHandle(long(m_dataCapacity));
  if (!m_data || !m_soundDescription) {
    FreeTrack();
    return E_FAIL;
  }
  return NewTrack(0, 0, SoundMediaType);
}

// Called by the worker's drain through WriteSample. An empty sample succeeds without writing or
// moving m_lastWrittenStart.
HRESULT CQuickTimeInputPin::WriteAudioSample(IMediaSample* sample) {
  if (!m_media) return E_FAIL;
  const LONG length = sample->GetActualDataLength();
  if (length <= 0) return S_OK;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return E_FAIL;
  const WAVEFORMATEX* wf = GetWaveFormat(&m_mt);
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT timed = sample->GetTime(&start, &stop);
  // A sample can have a start but no stop time, which GetTime reports with a success code other
  // than S_OK. The duration then comes from the byte count: 17640 bytes at 176400 per second are
  // 1000000 units, or 100 ms.
  const REFERENCE_TIME duration =
      timed == S_OK && stop != start ? stop - start : REFERENCE_TIME(length) * 10000000 / wf->nAvgBytesPerSec;
  // The worker compares the pins by this start time to decide which one to write next.
  m_lastWrittenStart = start;
  const long frames = length / wf->nBlockAlign;

  if (!m_encoder) {
    // A sample larger than the handle grows it rather than being cut.
    if (ULONG(length) > m_dataCapacity) {
      SetHandleSize(m_data, length);
      // MemError reports on the latest memory call, so it is read right after the resize, and the
      // capacity changes only on success.
      if (MemError() != noErr) return E_FAIL;
      m_dataCapacity = ULONG(length);
    }
    // The handle is dereferenced only now, because resizing may have moved its block.
    std::memcpy(*m_data, data, size_t(length));
    // Every PCM frame is a media sample of duration 1, so 17640 bytes with a block of 4 add 4410
    // samples. A buffer shorter than one frame adds nothing. An MP3 buffer below is a single media
    // sample lasting its whole duration.
    if (!m_mp3) return frames > 0 ? AddMedia(ULONG(length), 1, m_soundDescription, frames, 0) : S_OK;
    return AddMedia(ULONG(length), FrameUnits(duration), m_soundDescription, 1,
                    sample->IsSyncPoint() == S_OK ? 0 : mediaSampleNotSync);
  }
  return EncodeAudio(data, ULONG(length), false);
}

// Converts the input if needed, then alternates between feeding the encoder and storing the
// packets it produces. With drain set there is no input, and the call only collects what the
// encoder still holds.
HRESULT CQuickTimeInputPin::EncodeAudio(const BYTE* data, ULONG length, bool drain) {
  const BYTE* input = data;
  ULONG remaining = length;
  if (m_converter && !drain) {
    BYTE* before = m_convertBuffer;
    // The size goes in as the buffer's capacity and comes back as the number of bytes written, so
    // m_convertSize is not lowered when the same buffer is merely filled less.
    DWORD size = m_convertSize;
    if (FAILED(m_converter->Convert(&m_convertBuffer, data, length, &size))) return E_FAIL;
    // A buffer the converter replaced holds at least what it wrote.
    if (m_convertBuffer != before || size > m_convertSize) m_convertSize = size;
    input = m_convertBuffer;
    remaining = size;
  }
  std::vector<AudioStreamPacketDescription> descriptions(m_variablePackets ? kMaxPacketsPerCall : 0);
  HRESULT result = S_OK;
  bool appended = false;
  for (;;) {
    // The lower bound of 1 keeps the division below valid if the block size was never set.
    const ULONG blockAlign = std::max<ULONG>(m_inputBlockAlign, 1);
    uint32_t packets = remaining / blockAlign;
    // When draining, one append without data tells the encoder that the input has ended; appended
    // stops it from being repeated on later turns.
    if (packets > 0 || (drain && !appended)) {
      uint32_t bytes = packets * blockAlign;
      AudioCodecAppendInputData(m_encoder, input, &bytes, &packets, nullptr);
      // The encoder may take less than offered. It writes back what it used, and the rest is
      // offered again on the next turn.
      input += bytes;
      remaining -= bytes;
      appended = true;
    }
    // These are in-out values that the encoder overwrites, so they are reset to the full buffer on
    // every turn.
    uint32_t outBytes = m_dataCapacity, outPackets = kMaxPacketsPerCall, status = 0;
    if (AudioCodecProduceOutputPackets(m_encoder, *m_data, &outBytes, &outPackets,
                                       m_variablePackets ? descriptions.data() : nullptr, &status) != kAudioCodecNoError ||
        outPackets == 0)
      break;
    long count = 0;
    TimeValue perSample = 1;
    // Fixed packets are counted in frames of duration 1: 3 packets of 1024 frames give a count of
    // 3072. Variable packets are counted as packets, each lasting its number of frames.
    if (!m_variablePackets) {
      count = long(m_framesPerPacket * outPackets);
    } else {
      count = long(outPackets);
      perSample = TimeValue(descriptions[0].mVariableFramesInPacket ? descriptions[0].mVariableFramesInPacket
                                                                     : m_framesPerPacket);
    }
    if (FAILED(AddMedia(outBytes, perSample, m_soundDescription, count, 0))) {
      result = E_FAIL;
      break;
    }
    // Stops once the encoder has no further packets ready and less than one whole block of input
    // is left.
    if (status != kAudioCodecProduceOutputPacketSuccessHasMore && remaining < blockAlign) break;
  }
  return result;
}

// Needs an open encoder and must follow the last sample: afterwards m_encoder is null, and
// WriteAudioSample would store any further data unencoded. If the track was not completely set up,
// the encoder is closed without collecting its output.
void CQuickTimeInputPin::DrainEncoder() {
  if (m_media && m_data) EncodeAudio(nullptr, 0, true);
  AudioCodecUninitialize(m_encoder);
  CloseComponent(m_encoder);
  m_encoder = nullptr;
}
