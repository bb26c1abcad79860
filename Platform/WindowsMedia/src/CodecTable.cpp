/*
 * Builds the table of encodable formats by trying them on libavcodec. On first use each
 * candidate's encoder is looked up and opened with trial parameters; what opens is stored as a
 * ready StreamSettings record and the rest is dropped. The table does not change afterwards, so
 * references and pointers into it stay valid for the process. CheckEncodable measures a stream
 * against it: audio must match a listed format, while video needs a listed codec and a picture
 * within limits.
 */
#include "CodecTable.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstdio>
#include <cstring>
#include <mutex>

namespace wmrt {
namespace {

struct VideoCandidate {
  const GUID* subtype;
  AVCodecID id;
  const wchar_t* name;
};
// Newest first.
const VideoCandidate kVideo[] = {
    {&WMMEDIASUBTYPE_WMV2, AV_CODEC_ID_WMV2, L"Windows Media Video 8"},
    {&WMMEDIASUBTYPE_WMV1, AV_CODEC_ID_WMV1, L"Windows Media Video 7"},
};

struct AudioCandidate {
  const GUID* subtype;
  AVCodecID id;
  const wchar_t* name;
};
const AudioCandidate kAudio[] = {
    {&WMMEDIASUBTYPE_WMAudioV2, AV_CODEC_ID_WMAV2, L"Windows Media Audio 2"},
    {&WMMEDIASUBTYPE_WMAudioV1, AV_CODEC_ID_WMAV1, L"Windows Media Audio 1"},
};

// Rate, channels and bit rates (kbit/s) tried for each audio codec, highest first. The encoders
// need at least 24 kbit/s.
struct AudioShape {
  int rate;
  int channels;
  // A zero ends the list; the longest one here fills 7 of the 8 places, and unused places are
  // zero-initialised.
  int kbps[8];
};
const AudioShape kShapes[] = {
    {48000, 2, {192, 160, 128, 96}}, {44100, 2, {192, 160, 128, 96, 80, 64, 48}},
    {44100, 1, {64, 48, 32}},        {32000, 2, {64, 48, 40, 32}},
    {32000, 1, {32, 24}},            {22050, 2, {32, 24}},
    {22050, 1, {24}},
};

bool Opens(AVCodecContext* context, const AVCodec* codec) {
  const int result = avcodec_open2(context, codec, nullptr);
  return result >= 0;
}

// Video format 0 of a codec: the default picture at the default rate.
bool VideoEntry(const VideoCandidate& candidate, CodecEntry* entry) {
  const AVCodec* codec = avcodec_find_encoder(candidate.id);
  if (!codec) return false;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) return false;
  context->width = kDefaultWidth;
  context->height = kDefaultHeight;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  // 25 pictures a second, the same as kDefaultFrameTime: 400000 units of 100 ns are 40 ms.
  context->time_base = AVRational{1, 25};
  context->bit_rate = kDefaultVideoBitrate;
  const bool ok = Opens(context, codec);
  // The open was only a trial; the entry below is built from constants, so the context can go
  // first.
  avcodec_free_context(&context);
  if (!ok) return false;

  entry->majorType = MEDIATYPE_Video;
  entry->subtype = *candidate.subtype;
  entry->avCodecId = candidate.id;
  entry->name = candidate.name;
  // Quality-based rate control with a fixed quantiser.
  entry->vbrSupported = true;
  entry->complexityMax = 4;

  CodecFormat format;
  StreamSettings& s = format.stream;
  s.type = MEDIATYPE_Video;
  s.bitrate = kDefaultVideoBitrate;
  s.mediaType.majortype = MEDIATYPE_Video;
  s.mediaType.subtype = *candidate.subtype;
  s.mediaType.bFixedSizeSamples = FALSE;
  s.mediaType.bTemporalCompression = TRUE;
  s.mediaType.lSampleSize = 0;
  s.mediaType.formattype = FORMAT_VideoInfo;
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(s.mediaType.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!info) return false;
  info->rcSource = RECT{0, 0, kDefaultWidth, kDefaultHeight};
  info->rcTarget = info->rcSource;
  info->dwBitRate = kDefaultVideoBitrate;
  info->AvgTimePerFrame = kDefaultFrameTime;
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = kDefaultWidth;
  info->bmiHeader.biHeight = kDefaultHeight;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 24;
  // The first field of the subtype GUID is the FourCC, and CheckEncodable requires the two to
  // agree.
  info->bmiHeader.biCompression = candidate.subtype->Data1;
  s.quality = 75;
  // Three seconds in 100 ns units.
  s.maxKeyFrameSpacing = 30000000;
  format.description = L"Any picture size and frame rate";
  entry->formats.push_back(std::move(format));
  return true;
}

// One audio format, when the encoder opens with it.
bool AudioFormat(const AudioCandidate& candidate, const AVCodec* codec, int rate, int channels, int kbps,
                 CodecFormat* format) {
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) return false;
  context->sample_rate = rate;
  av_channel_layout_default(&context->ch_layout, channels);
  context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  context->bit_rate = kbps * 1000;
  context->time_base = AVRational{1, rate};
  // The encoder sets block_align when it opens; without it the wave format would have no block
  // size to state.
  bool ok = Opens(context, codec) && context->block_align > 0;
  if (ok) {
    StreamSettings& s = format->stream;
    s.type = MEDIATYPE_Audio;
    s.bitrate = static_cast<DWORD>(kbps * 1000);
    s.mediaType.majortype = MEDIATYPE_Audio;
    s.mediaType.subtype = *candidate.subtype;
    s.mediaType.bFixedSizeSamples = TRUE;
    s.mediaType.bTemporalCompression = FALSE;
    s.mediaType.lSampleSize = static_cast<ULONG>(context->block_align);
    s.mediaType.formattype = FORMAT_WaveFormatEx;
    const ULONG extra = static_cast<ULONG>(context->extradata_size);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(s.mediaType.AllocFormatBuffer(sizeof(WAVEFORMATEX) + extra));
    ok = wave != nullptr;
    if (ok) {
      wave->wFormatTag = static_cast<WORD>(candidate.subtype->Data1);
      wave->nChannels = static_cast<WORD>(channels);
      wave->nSamplesPerSec = static_cast<DWORD>(rate);
      // CheckEncodable matches on this value: 128 kbit/s gives 16000 bytes a second.
      wave->nAvgBytesPerSec = static_cast<DWORD>(kbps * 1000 / 8);
      wave->nBlockAlign = static_cast<WORD>(context->block_align);
      wave->wBitsPerSample = 16;
      wave->cbSize = static_cast<WORD>(extra);
      // The encoder's extra data goes right behind the header, with cbSize giving its length. It
      // has to be copied before the context, which owns it, is freed.
      if (extra) std::memcpy(reinterpret_cast<BYTE*>(wave) + sizeof(WAVEFORMATEX), context->extradata, extra);
      wchar_t text[64];
      // Whole kHz only: 44100 becomes 44 and 22050 becomes 22, as in "128 kbps, 44 kHz, stereo
      // CBR".
      std::swprintf(text, 64, L"%d kbps, %d kHz, %ls CBR", kbps, rate / 1000, channels == 2 ? L"stereo" : L"mono");
      format->description = text;
    }
  }
  // Reached after a successful and a failed open alike. When the result is false the format may be
  // half filled, and AudioEntry throws it away.
  avcodec_free_context(&context);
  return ok;
}

bool AudioEntry(const AudioCandidate& candidate, CodecEntry* entry) {
  const AVCodec* codec = avcodec_find_encoder(candidate.id);
  if (!codec) return false;
  entry->majorType = MEDIATYPE_Audio;
  entry->subtype = *candidate.subtype;
  entry->avCodecId = candidate.id;
  entry->name = candidate.name;
  entry->vbrSupported = false;
  entry->complexityMax = 0;
  for (const AudioShape& shape : kShapes)
    for (int kbps : shape.kbps) {
      if (kbps == 0) break;
      CodecFormat format;
      if (AudioFormat(candidate, codec, shape.rate, shape.channels, kbps, &format))
        entry->formats.push_back(std::move(format));
    }
  // A codec that opens with none of the shapes is not listed at all.
  return !entry->formats.empty();
}

struct Tables {
  std::vector<CodecEntry> video;
  std::vector<CodecEntry> audio;
};

const Tables& AllCodecs() {
  // The local static runs the trials once, on the first call, and C++ makes other threads wait
  // until they are done.
  static const Tables tables = [] {
    Tables t;
    for (const VideoCandidate& c : kVideo) {
      CodecEntry entry;
      if (VideoEntry(c, &entry)) t.video.push_back(std::move(entry));
    }
    for (const AudioCandidate& c : kAudio) {
      CodecEntry entry;
      if (AudioEntry(c, &entry)) t.audio.push_back(std::move(entry));
    }
    return t;
  }();
  return tables;
}

}  // namespace

const std::vector<CodecEntry>& Codecs(REFGUID majorType) {
  // Static because a reference to it is returned.
  static const std::vector<CodecEntry> none;
  if (IsEqualGUID(majorType, MEDIATYPE_Video)) return AllCodecs().video;
  if (IsEqualGUID(majorType, MEDIATYPE_Audio)) return AllCodecs().audio;
  return none;
}

// The result points into the table and must not be freed.
const CodecEntry* CodecOfSubtype(REFGUID majorType, REFGUID subtype) {
  for (const CodecEntry& codec : Codecs(majorType))
    if (IsEqualGUID(codec.subtype, subtype)) return &codec;
  return nullptr;
}

HRESULT CheckEncodable(const StreamSettings& stream) {
  if (!IsEqualGUID(stream.mediaType.majortype, stream.type)) return E_INVALIDARG;
  const CodecEntry* codec = CodecOfSubtype(stream.type, stream.mediaType.subtype);
  if (!codec) return E_INVALIDARG;
  if (stream.IsVideo()) {
    const BITMAPINFOHEADER* bitmap = BitmapOf(stream.mediaType);
    if (!bitmap || bitmap->biCompression != stream.mediaType.subtype.Data1) return E_INVALIDARG;
    // A negative height marks a top-down picture; only its size counts here.
    const LONG height = bitmap->biHeight < 0 ? -bitmap->biHeight : bitmap->biHeight;
    // The encoders work on 4:2:0 pictures.
    if (bitmap->biWidth < 16 || height < 16 || bitmap->biWidth > 16384 || height > 16384 || bitmap->biWidth % 2 ||
        height % 2)
      return E_INVALIDARG;
    // Zero, meaning no stated duration, is let through.
    if (FrameTimeOf(stream.mediaType) < 0) return E_INVALIDARG;
    return S_OK;
  }
  const WAVEFORMATEX* wave = WaveOf(stream.mediaType);
  if (!wave || wave->wFormatTag != stream.mediaType.subtype.Data1) return E_INVALIDARG;
  // Channels, sample rate and byte rate decide; block size, sample bits and extra data are not
  // compared. Stereo at 44100 Hz with 16000 bytes a second matches the 128 kbit/s format, if the
  // encoder took it.
  for (const CodecFormat& format : codec->formats) {
    // Not null: AudioFormat gives each listed audio format a wave format block.
    const WAVEFORMATEX* known = WaveOf(format.stream.mediaType);
    if (known->nChannels == wave->nChannels && known->nSamplesPerSec == wave->nSamplesPerSec &&
        known->nAvgBytesPerSec == wave->nAvgBytesPerSec)
      return S_OK;
  }
  return E_INVALIDARG;
}

}  // namespace wmrt
