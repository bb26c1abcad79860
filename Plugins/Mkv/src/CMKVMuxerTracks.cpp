// The track setup of the Matroska muxer: which inputs it takes and the TrackEntry of each.
#include <Mkv/CMKVMuxer.h>

#include <DirectShow/Uuids.h>
#include <Plugins/CFormatsHelper.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

// The byte offsets read below are those of our format structures.
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48 && offsetof(VIDEOINFOHEADER2, bmiHeader) == 72 &&
                  offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX) == 56 &&
                  offsetof(MPEG2VIDEOINFO, cbSequenceHeader) == 116 && offsetof(MPEG2VIDEOINFO, dwSequenceHeader) == 132,
              "format block layout");

namespace {

bool IsFourCC(const GUID& subtype, DWORD fcc) { return CFormatsHelper::IsFourCCSubtype(subtype, {fcc}); }

const DWORD kRealAudio[] = {MAKEFOURCC('1', '4', '_', '4'), MAKEFOURCC('2', '8', '_', '8'), MAKEFOURCC('A', 'T', 'R', 'C'),
                            MAKEFOURCC('C', 'O', 'O', 'K'), MAKEFOURCC('D', 'N', 'E', 'T'), MAKEFOURCC('S', 'I', 'P', 'R')};
// {D2667A7E-4055-4244-A65F-DDDDF2B74BD7}
const GUID kFormatDirac = {0xD2667A7E, 0x4055, 0x4244, {0xA6, 0x5F, 0xDD, 0xDD, 0xF2, 0xB7, 0x4B, 0xD7}};
// Vorbis subtypes and their formats.
const GUID kVorbis1 = {0xCDDCA2D5, 0x6D75, 0x4F98, {0x84, 0x0E, 0x73, 0x7B, 0xED, 0xD5, 0xC6, 0x3B}};
const GUID kVorbis1Format = {0x6BDDFA7E, 0x9F22, 0x46A9, {0xAB, 0x5E, 0x88, 0x4E, 0xFF, 0x29, 0x4D, 0x9F}};
const GUID kVorbis2 = {0x8D2FD10B, 0x5841, 0x4A6B, {0x89, 0x05, 0x58, 0x8F, 0xEC, 0x1A, 0xDE, 0xD9}};
const GUID kVorbis2Format = {0xB36E107F, 0xA938, 0x4387, {0x93, 0xC7, 0x55, 0xE9, 0x66, 0x75, 0x74, 0x73}};

// Reads little-endian byte by byte, so the address needs no alignment; the caller must have
// checked that four bytes are there.
uint32_t U32(const BYTE* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }

bool IsRealAudio(const GUID& subtype) {
  return std::any_of(std::begin(kRealAudio), std::end(kRealAudio), [&](DWORD f) { return IsFourCC(subtype, f); });
}

// The picture values of a VIDEOINFOHEADER (bih at 48) or VIDEOINFOHEADER2 (bih at 72) layout.
bool SetPicture(const CMediaType* pmt, bool second, CTrackEntry* track) {
  const ULONG bihAt = second ? 72 : 48;
  // The bitmap header is the last part read, so this one test covers the lower offsets as well.
  if (pmt->cbFormat < bihAt + sizeof(BITMAPINFOHEADER)) return false;
  const BYTE* f = pmt->pbFormat;
  REFERENCE_TIME avg = 0;
  std::memcpy(&avg, f + 40, 8);
  BITMAPINFOHEADER bih;
  std::memcpy(&bih, f + bihAt, sizeof(bih));
  // A frame duration of 0 says nothing: no DefaultDuration then.
  if (avg > 0) {
    // Turns 100 ns units into nanoseconds: 400000 becomes 40000000, with a frame rate of 25.
    track->DefaultDuration.Set(uint64_t(avg) * 100);
    track->Video.FrameRate.Set(float(1e7 / double(avg)));
  }
  track->Video.PixelWidth.Set(uint64_t(std::max<LONG>(bih.biWidth, 0)));
  // A negative height marks a top-down picture. It is widened before the sign change, so even the
  // lowest LONG value does not overflow.
  track->Video.PixelHeight.Set(uint64_t(bih.biHeight < 0 ? -int64_t(bih.biHeight) : bih.biHeight));
  if (second) {
    // The aspect numbers, such as 16 and 9, are used as the display size.
    track->Video.DisplayWidth.Set(U32(f + 56));
    track->Video.DisplayHeight.Set(U32(f + 60));
  }
  return true;
}

// The AVC decoder configuration record from an MPEG2VIDEOINFO, grown as the parameter sets need.
bool AvcRecord(const CMediaType* pmt, std::vector<BYTE>* record) {
  const BYTE* f = pmt->pbFormat;
  // Offsets up to 131 are read below, and the subtraction from cbFormat must not wrap.
  if (pmt->cbFormat < 132) return false;
  const uint32_t declared = U32(f + 116);
  // The sequence header is read within the format block whatever its stated size.
  const uint32_t size = std::min<uint32_t>(declared, pmt->cbFormat - 132);
  // The flags hold the byte count of a NAL length, stored minus one in two bits: 4 gives 3, so the
  // byte is FF. Profile and level come from the format, the byte between them waits for the first
  // SPS, and the low five bits of E0 count the SPS.
  const uint32_t flags = U32(f + 128);
  *record = {1, BYTE(U32(f + 120)), 0, BYTE(U32(f + 124)), BYTE(0xFC | ((flags - 1) & 3)), 0xE0};
  const BYTE* header = f + 132;
  bool firstSps = true, ppsCountAdded = false;
  size_t ppsCountAt = 0;
  // Each unit is a two-byte length, high byte first, followed by its data. Testing size >= 3 first
  // keeps size - 2 from wrapping.
  for (uint32_t at = 0; size >= 3 && at < size - 2;) {
    const uint32_t n = (uint32_t(header[at]) << 8) | header[at + 1];
    // An empty unit or one that runs past the end stops the walk; the units read so far stay in
    // the record.
    if (n == 0 || n > size - at - 2) break;
    // The low five bits are the NAL type: 7 is an SPS, 8 a PPS, and others are skipped.
    const int type = header[at + 2] & 0x1F;
    if (type == 7) {
      // The unit starts at + 2, so this is its third byte, the compatibility flags, and n >= 3
      // makes sure it belongs to the unit.
      if (firstSps && n >= 3) (*record)[2] = header[at + 4];
      firstSps = false;
      (*record)[5] = BYTE(0xE0 | (((*record)[5] & 0x1F) + 1));
      // Copied with its length in front, as the record uses the same two-byte form.
      record->insert(record->end(), header + at, header + at + 2 + n);
    } else if (type == 8) {
      // The PPS count stands after the SPS units, so its byte is added when the first PPS turns up
      // and raised in place from then on.
      if (!ppsCountAdded) {
        ppsCountAdded = true;
        ppsCountAt = record->size();
        record->push_back(0);
      }
      ++(*record)[ppsCountAt];
      record->insert(record->end(), header + at, header + at + 2 + n);
    }
    at += 2 + n;
  }
  return true;
}

HRESULT VideoTrack(const CMediaType* pmt, CTrackEntry* track) {
  const GUID& sub = pmt->subtype;
  const GUID& fmt = pmt->formattype;
  track->TrackType.Set(1);
  track->m_kind = 1;
  // RealVideo has to be tested before the general VideoInfo branch, which would otherwise take it
  // as a VFW track. RV10 counts only with FORMAT_VideoInfo.
  const bool real = IsFourCC(sub, MAKEFOURCC('R', 'V', '2', '0')) || IsFourCC(sub, MAKEFOURCC('R', 'V', '3', '0')) ||
                    IsFourCC(sub, MAKEFOURCC('R', 'V', '4', '0')) ||
                    (IsFourCC(sub, MAKEFOURCC('R', 'V', '1', '0')) && IsEqualGUID(fmt, FORMAT_VideoInfo));
  if (real) {
    char id[] = "V_REAL/RV00";
    // Puts in the third character of the code, so RV40 gives V_REAL/RV40.
    id[9] = char((sub.Data1 >> 16) & 0xFF);
    track->CodecID.SetText(id);
    if (IsEqualGUID(fmt, FORMAT_VideoInfo)) {
      if (!SetPicture(pmt, false, track)) return E_FAIL;
      // 88 is the offset 48 plus the 40 bytes of the bitmap header; what follows is codec data.
      // For VideoInfo2 the same sum is 112.
      if (pmt->cbFormat > 88) track->CodecPrivate.Set(pmt->pbFormat + 88, pmt->cbFormat - 88);
      return S_OK;
    }
    if (IsEqualGUID(fmt, FORMAT_VideoInfo2)) {
      if (!SetPicture(pmt, true, track)) return E_FAIL;
      if (pmt->cbFormat > 112) track->CodecPrivate.Set(pmt->pbFormat + 112, pmt->cbFormat - 112);
      return S_OK;
    }
    return E_FAIL;
  }
  if (IsEqualGUID(fmt, FORMAT_VideoInfo) || IsEqualGUID(fmt, FORMAT_VideoInfo2)) {
    const bool second = IsEqualGUID(fmt, FORMAT_VideoInfo2);
    if (!SetPicture(pmt, second, track)) return E_FAIL;
    track->CodecID.SetText("V_MS/VFW/FOURCC");
    // The private data starts with the bitmap header itself and runs to the end of the block,
    // extra bytes included.
    const ULONG at = second ? 72 : 48;
    track->CodecPrivate.Set(pmt->pbFormat + at, pmt->cbFormat - at);
    return S_OK;
  }
  if (IsEqualGUID(fmt, kFormatDirac)) {
    if (!SetPicture(pmt, true, track) || pmt->cbFormat < 116) return E_FAIL;
    track->CodecID.SetText("V_DIRAC");
    // Behind the 112 bytes of the VideoInfo2 layout stand a size and then the data; the size is
    // cut to what the block holds.
    const uint32_t size = std::min<uint32_t>(U32(pmt->pbFormat + 112), pmt->cbFormat - 116);
    track->CodecPrivate.Set(pmt->pbFormat + 116, size);
    return S_OK;
  }
  if (IsEqualGUID(fmt, FORMAT_MPEGVideo)) {
    if (!SetPicture(pmt, false, track)) return E_FAIL;
    track->CodecID.SetText("V_MPEG1");
    track->CodecPrivate.Set(pmt->pbFormat, pmt->cbFormat);
    return S_OK;
  }
  if (IsEqualGUID(fmt, FORMAT_MPEG2Video) && IsEqualGUID(sub, MEDIASUBTYPE_MPEG2_VIDEO)) {
    if (!SetPicture(pmt, true, track)) return E_FAIL;
    track->CodecID.SetText("V_MPEG2");
    track->CodecPrivate.Set(pmt->pbFormat, pmt->cbFormat);
    return S_OK;
  }
  if (IsEqualGUID(fmt, FORMAT_MPEG2Video) && IsFourCC(sub, MAKEFOURCC('A', 'V', 'C', '1'))) {
    std::vector<BYTE> record;
    // SetPicture also fills the frame rate and display size; the private data is the rebuilt
    // record, not the format block.
    if (!SetPicture(pmt, true, track) || !AvcRecord(pmt, &record)) return E_FAIL;
    track->CodecID.SetText("V_MPEG4/ISO/AVC");
    track->CodecPrivate.Set(record.data(), record.size());
    return S_OK;
  }
  return E_FAIL;
}

HRESULT AudioTrack(const CMediaType* pmt, CTrackEntry* track) {
  track->TrackType.Set(2);
  track->m_kind = 2;
  const BYTE* f = pmt->pbFormat;
  if (IsEqualGUID(pmt->formattype, kVorbis1Format) && pmt->cbFormat >= 8) {
    track->CodecID.SetText("A_VORBIS");
    track->Audio.SamplingFrequency.Set(float(U32(f + 4)));
    track->Audio.Channels.Set(uint16_t(f[0] | (f[1] << 8)));
    return S_OK;
  }
  if (IsEqualGUID(pmt->formattype, kVorbis2Format) && pmt->cbFormat >= 24) {
    // Kept in 64 bits so that the sum of three 32-bit sizes cannot wrap in the test below.
    const uint64_t s1 = U32(f + 12), s2 = U32(f + 16), s3 = U32(f + 20);
    if (24 + s1 + s2 + s3 > pmt->cbFormat) return E_FAIL;
    // The three headers are laced: first the count minus one, then the sizes of the first two as
    // runs of 255 and a remainder, so 600 is 255, 255, 90. The third size follows from the total.
    std::vector<BYTE> priv{2};
    for (uint64_t s : {s1, s2}) {
      priv.insert(priv.end(), size_t(s / 255), 255);
      priv.push_back(BYTE(s % 255));
    }
    priv.insert(priv.end(), f + 24, f + 24 + s1 + s2 + s3);
    track->CodecID.SetText("A_VORBIS");
    track->CodecPrivate.Set(priv.data(), priv.size());
    track->Audio.SamplingFrequency.Set(float(U32(f + 4)));
    track->Audio.Channels.Set(U32(f));
    if (U32(f + 8) > 0) track->Audio.BitDepth.Set(U32(f + 8));
    return S_OK;
  }
  // 18 bytes is the whole WAVEFORMATEX with cbSize, which is copied below.
  const bool wave = IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx) && pmt->cbFormat >= 18;
  if (!wave && !IsEqualGUID(pmt->subtype, MEDIASUBTYPE_DOLBY_AC3)) return E_FAIL;
  if (!wave) return E_FAIL;
  WAVEFORMATEX wf;
  std::memcpy(&wf, f, 18);
  // A cbSize larger than the block is cut, so reads of the extra bytes stay inside it.
  const ULONG extra = std::min<ULONG>(wf.cbSize, pmt->cbFormat - 18);
  track->Audio.SamplingFrequency.Set(float(wf.nSamplesPerSec));
  track->Audio.Channels.Set(wf.nChannels);
  // A bit depth of 0 (compressed audio) says nothing: no BitDepth then.
  if (wf.wBitsPerSample > 0) track->Audio.BitDepth.Set(wf.wBitsPerSample);
  if (wf.wFormatTag == 0x00FF && pmt->cbFormat >= 20) {
    track->CodecID.SetText("A_AAC");
    track->CodecPrivate.Set(f + 18, extra);
    // The channel count comes from the AAC configuration and replaces the wave format's: 13 90
    // gives (0x90 >> 3) & 15 = 2.
    if (extra >= 2) track->Audio.Channels.Set((f[19] >> 3) & 15);
    if (extra >= 5) {
      // Rate indexes fall as rates rise, so an extension index below the core's means the output
      // rate is higher. For 13 90 56 E5 A0 the core is 7 and the extension 4, so 44100 becomes the
      // output rate and 22050 the core rate.
      const int core = ((f[18] & 7) << 1) | (f[19] >> 7);
      const int extension = (f[22] >> 3) & 15;
      if (extension < core) {
        track->Audio.OutputSamplingFrequency.Set(float(wf.nSamplesPerSec));
        track->Audio.SamplingFrequency.Set(float(wf.nSamplesPerSec / 2));
      }
    }
    return S_OK;
  }
  // The subtype alone is enough here, whatever the format tag says.
  if (wf.wFormatTag == 0x2000 || IsEqualGUID(pmt->subtype, MEDIASUBTYPE_DOLBY_AC3)) {
    track->CodecID.SetText("A_AC3");
    return S_OK;
  }
  if (wf.wFormatTag == 0x2001) {
    track->CodecID.SetText("A_DTS");
    return S_OK;
  }
  if (wf.wFormatTag == 0xF1AC) {
    track->CodecID.SetText("A_FLAC");
    if (extra > 0) track->CodecPrivate.Set(f + 18, extra);
    return S_OK;
  }
  if (IsRealAudio(pmt->subtype)) {
    char id[16];
    // The lowest byte of Data1 is the first character, so COOK gives A_REAL/COOK.
    std::snprintf(id, sizeof(id), "A_REAL/%c%c%c%c", char(pmt->subtype.Data1), char(pmt->subtype.Data1 >> 8),
                  char(pmt->subtype.Data1 >> 16), char(pmt->subtype.Data1 >> 24));
    track->CodecID.SetText(id);
    // The private data is what lies behind the cbSize bytes, not those bytes themselves.
    if (pmt->cbFormat > 18 + extra) track->CodecPrivate.Set(f + 18 + extra, pmt->cbFormat - 18 - extra);
    return S_OK;
  }
  if (wf.wFormatTag == 1) {
    track->CodecID.SetText("A_PCM/INT/LIT");
    return S_OK;
  }
  // Any other tag is described by the whole wave format, so this must stay the last case.
  track->CodecID.SetText("A_MS/ACM");
  track->CodecPrivate.Set(f, pmt->cbFormat);
  return S_OK;
}

}  // namespace

// Accepts by type and format alone. MakeTrack may still refuse a type that passes here, for
// example when its format block is too short.
HRESULT CMKVMuxer::CheckInputType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  const GUID& sub = pmt->subtype;
  const GUID& fmt = pmt->formattype;
  if (IsEqualGUID(pmt->majortype, MEDIATYPE_Video)) {
    if (IsEqualGUID(fmt, FORMAT_VideoInfo) || IsEqualGUID(fmt, FORMAT_VideoInfo2)) return S_OK;
    if (IsEqualGUID(sub, MEDIASUBTYPE_MPEG1Payload) && IsEqualGUID(fmt, FORMAT_MPEGVideo)) return S_OK;
    if (IsEqualGUID(sub, MEDIASUBTYPE_MPEG2_VIDEO) && IsEqualGUID(fmt, FORMAT_MPEG2Video)) return S_OK;
    if (IsFourCC(sub, MAKEFOURCC('A', 'V', 'C', '1')) && IsEqualGUID(fmt, FORMAT_MPEG2Video)) return S_OK;
    if (IsFourCC(sub, MAKEFOURCC('v', 'c', 'r', 'd')) && IsEqualGUID(fmt, kFormatDirac)) return S_OK;
    return E_INVALIDARG;
  }
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Audio)) return E_INVALIDARG;
  if (IsEqualGUID(fmt, FORMAT_WaveFormatEx)) {
    if (pmt->pbFormat && pmt->cbFormat >= 2) {
      // The subtype must match the format's own tag; the size test above covers these two bytes.
      const WORD tag = WORD(pmt->pbFormat[0] | (pmt->pbFormat[1] << 8));
      if (IsFourCC(sub, tag)) return S_OK;
    }
    // These subtypes are accepted even when they differ from the tag.
    if (IsEqualGUID(sub, MEDIASUBTYPE_DOLBY_AC3) || IsRealAudio(sub)) return S_OK;
    return E_INVALIDARG;
  }
  if (IsEqualGUID(sub, kVorbis1) && IsEqualGUID(fmt, kVorbis1Format)) return S_OK;
  if (IsEqualGUID(sub, kVorbis2) && IsEqualGUID(fmt, kVorbis2Format)) return S_OK;
  return E_INVALIDARG;
}

HRESULT CMKVMuxer::MakeTrack(const CMediaType* pmt, CTrackEntry* track) {
  // The helpers read pbFormat without testing it for null, so it is refused here.
  if (!pmt || !track || !pmt->pbFormat) return E_FAIL;
  track->MinCache.Set(1);
  track->MaxCache.Set(1);
  if (IsEqualGUID(pmt->majortype, MEDIATYPE_Video)) return VideoTrack(pmt, track);
  if (IsEqualGUID(pmt->majortype, MEDIATYPE_Audio)) return AudioTrack(pmt, track);
  return E_FAIL;
}

// VP80 video and both Vorbis subtypes count as WebM; WriteHeader needs this to hold for each
// connected input.
bool CMKVMuxerIsWebM(const GUID& subtype) {
  return IsFourCC(subtype, MAKEFOURCC('V', 'P', '8', '0')) || IsEqualGUID(subtype, kVorbis1) ||
         IsEqualGUID(subtype, kVorbis2);
}
