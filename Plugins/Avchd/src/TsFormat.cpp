/*
 * These functions hold no state: they map a media type to a stream kind and build the bytes that
 * follow from it. KindOf decides what the muxer accepts, and its result selects the table entries
 * and the payload handling. The readers of format blocks check sizes before they read and give
 * zeros or an empty result when the block is too short. Both table builders append the CRC last,
 * over everything before it.
 */
#include <Avchd/CTSBitStream.h>
#include <Avchd/TsFormat.h>

#include <DirectShow/Uuids.h>
#include <Plugins/CFormatsHelper.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace ts {

namespace {

bool IsFourCC(const GUID& subtype, std::initializer_list<DWORD> codes) { return CFormatsHelper::IsFourCCSubtype(subtype, codes); }
// {406473CA-442D-40A4-886F-4F1503B00F94}
const GUID kSubtypeVc1 = {0x406473CA, 0x442D, 0x40A4, {0x88, 0x6F, 0x4F, 0x15, 0x03, 0xB0, 0x0F, 0x94}};

// An entry takes 5 bytes, or 11 with a registration descriptor. Exactly four characters of the
// registration are copied, so it must have at least that many.
void AppendEntry(std::vector<uint8_t>* out, uint8_t type, uint16_t pid, const char* registration) {
  out->push_back(type);
  out->push_back(uint8_t(0xE0 | (pid >> 8)));
  out->push_back(uint8_t(pid));
  const uint16_t infoLength = registration ? 6 : 0;
  out->push_back(uint8_t(0xF0 | (infoLength >> 8)));
  out->push_back(uint8_t(infoLength));
  if (registration) {
    out->push_back(0x05);
    out->push_back(0x04);
    out->insert(out->end(), registration, registration + 4);
  }
}

// The CRC goes out high byte first. The section length written earlier must already count these
// four bytes.
void AppendCrc(std::vector<uint8_t>* section) {
  const uint32_t crc = Crc32(section->data(), section->size());
  for (int shift = 24; shift >= 0; shift -= 8) section->push_back(uint8_t(crc >> shift));
}

}  // namespace

Kind KindOf(const AM_MEDIA_TYPE& mt) {
  const GUID& sub = mt.subtype;
  if (IsEqualGUID(mt.majortype, MEDIATYPE_Video)) {
    if (IsEqualGUID(sub, MEDIASUBTYPE_MPEG2_VIDEO)) return kMpeg2Video;
    if (IsFourCC(sub, {MAKEFOURCC('A', 'V', 'C', '1'), MAKEFOURCC('a', 'v', 'c', '1'), MAKEFOURCC('H', '2', '6', '4'),
                       MAKEFOURCC('h', '2', '6', '4'), MAKEFOURCC('X', '2', '6', '4'), MAKEFOURCC('x', '2', '6', '4')}))
      return kH264;
    if (IsFourCC(sub, {MAKEFOURCC('W', 'V', 'C', '1'), MAKEFOURCC('w', 'v', 'c', '1')}) || IsEqualGUID(sub, kSubtypeVc1))
      return kVc1;
    return kNone;
  }
  // Audio must have a WAVEFORMATEX block, because AdtsHeader reads it as one without checking the
  // format type again.
  if (!IsEqualGUID(mt.majortype, MEDIATYPE_Audio) || !IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx)) return kNone;
  if (IsEqualGUID(sub, MEDIASUBTYPE_DOLBY_AC3) || IsFourCC(sub, {0x2000})) return kAc3;
  if (IsEqualGUID(sub, MEDIASUBTYPE_MPEG2_AUDIO)) return kMpeg2Audio;
  if (IsFourCC(sub, {0x00FF})) return kAac;
  if (IsFourCC(sub, {0x2001})) return kDts;
  return kNone;
}

bool IsVideo(Kind kind) { return kind == kMpeg2Video || kind == kH264 || kind == kVc1; }

// Works from the high bit down, starts with all ones and does not invert the result, unlike the
// CRC-32 of zip files. Run over a section with its CRC, it gives 0.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= uint32_t(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}

std::vector<uint8_t> PatSection() {
  // The length 0x11 is 17: the 13 bytes after it and the CRC. The last four bytes map program 1 to
  // PID 0x0100, so they must change together with kPidPmt.
  std::vector<uint8_t> section = {0x00, 0xB0, 0x11, 0x00, 0x01, 0xC1, 0x00, 0x00,
                                  0x00, 0x00, 0xE0, 0x1F, 0x00, 0x01, 0xE1, 0x00};
  AppendCrc(&section);
  return section;
}

std::vector<uint8_t> PmtSection(Kind video, Kind audio) {
  std::vector<uint8_t> body;
  const bool hdmv = video == kH264;
  if (video != kNone) {
    const uint8_t type = video == kMpeg2Video ? 0x02 : video == kH264 ? 0x1B : 0xEA;
    AppendEntry(&body, type, kPidVideo, video == kVc1 ? "VC-1" : nullptr);
  }
  if (audio != kNone) {
    const uint8_t type = audio == kAc3 ? 0x81 : audio == kAac ? 0x0F : audio == kDts ? 0x86 : 0x04;
    AppendEntry(&body, type, kPidAudio, audio == kAc3 ? "AC-3" : nullptr);
  }
  const uint16_t programInfo = hdmv ? 6 : 0;
  // The 13 stands for the 9 fixed bytes after the length field and the 4 of the CRC. H.264 with
  // AC-3 has 6 bytes of program info and entries of 5 and 11 bytes, so the length is 35.
  const uint16_t length = uint16_t(13 + programInfo + body.size());
  std::vector<uint8_t> section = {0x02, uint8_t(0xB0 | (length >> 8)), uint8_t(length), 0x00, 0x01, 0xC1, 0x00, 0x00,
                                  uint8_t(0xE0 | (kPidPcr >> 8)), uint8_t(kPidPcr), uint8_t(0xF0 | (programInfo >> 8)),
                                  uint8_t(programInfo)};
  if (hdmv) section.insert(section.end(), {0x05, 0x04, 'H', 'D', 'M', 'V'});
  section.insert(section.end(), body.begin(), body.end());
  AppendCrc(&section);
  return section;
}

void AdtsHeader(const AM_MEDIA_TYPE& mt, size_t payload, uint8_t out[7]) {
  // On an early return the header stays all zero.
  std::memset(out, 0, 7);
  if (!mt.pbFormat || mt.cbFormat < sizeof(WAVEFORMATEX)) return;
  const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
  // The configuration is read within the block, whatever cbSize says.
  const size_t size = std::min<size_t>(wf->cbSize, mt.cbFormat - sizeof(WAVEFORMATEX));
  const uint8_t* c = mt.pbFormat + sizeof(WAVEFORMATEX);
  if (size < 2) return;
  // The configuration 12 10 gives object type 2, frequency index 4 and 2 channels; the profile
  // field below is the object type less one.
  const int objectType = c[0] >> 3;
  const int frequency = ((c[0] & 7) << 1) | (c[1] >> 7);
  int channels = (c[1] >> 3) & 15;
  // Index 15 means that a 24-bit sample rate follows, which moves the channel field three bytes
  // on, from c[1] to c[4].
  if (frequency == 15) {
    if (size < 5) return;
    channels = (c[4] >> 3) & 15;
  }
  CTSBitStream bits;
  bits.SetBuffer(out);
  bits.Put(0xFFF, 12);
  bits.Put(1, 1);
  bits.Put(0, 2);
  bits.Put(1, 1);
  bits.Put(uint32_t(objectType - 1), 2);
  bits.Put(uint32_t(frequency), 4);
  bits.Put(0, 1);
  bits.Put(uint32_t(channels & 7), 3);
  bits.Put(0, 4);
  // The frame length counts the header too: a payload of 200 bytes is written as 207.
  bits.Put(uint32_t(payload + 7), 13);
  bits.Put(0x7FF, 11);
  bits.Put(0, 2);
}

// Multiplying first keeps the fraction: 333667 gives 3003, while dividing first would give 2970.
// The rest is cut off toward zero.
int64_t Pts(int64_t start) { return start * 90 / 10000; }

// The size is in the low byte of dwFlags. Other format types also give 0, and WritePacket then
// leaves the payload as it is.
int NalLengthSize(const AM_MEDIA_TYPE& mt) {
  if (!IsEqualGUID(mt.formattype, FORMAT_MPEG2Video) || mt.cbFormat < sizeof(MPEG2VIDEOINFO)) return 0;
  return int(reinterpret_cast<const MPEG2VIDEOINFO*>(mt.pbFormat)->dwFlags & 0xFF);
}

std::vector<uint8_t> ToStartCodes(const uint8_t* data, size_t size, int nalLength) {
  std::vector<uint8_t> out;
  size_t at = 0;
  if (nalLength >= 1 && nalLength <= 4) {
    while (at + size_t(nalLength) <= size) {
      size_t n = 0;
      for (int i = 0; i < nalLength; ++i) n = (n << 8) | data[at + size_t(i)];
      // A zero length, or one beyond the data left, ends the conversion. The loop condition keeps
      // the subtraction from wrapping.
      if (n == 0 || n > size - at - size_t(nalLength)) break;
      // With 4-byte lengths, 00 00 00 02 09 10 becomes 00 00 00 01 09 10. A four-byte start code
      // reads as length 1 and is written back unchanged.
      out.insert(out.end(), {0, 0, 0, 1});
      out.insert(out.end(), data + at + nalLength, data + at + nalLength + n);
      at += size_t(nalLength) + n;
    }
  }
  // What is not length-prefixed is taken as it stands (start-code data).
  out.insert(out.end(), data + at, data + size);
  return out;
}

std::vector<uint8_t> ParameterSets(const AM_MEDIA_TYPE& mt) {
  std::vector<uint8_t> out;
  if (!IsEqualGUID(mt.formattype, FORMAT_MPEG2Video) || mt.cbFormat < sizeof(MPEG2VIDEOINFO)) return out;
  const auto* mvi = reinterpret_cast<const MPEG2VIDEOINFO*>(mt.pbFormat);
  const size_t headerAt = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
  // The stated size is cut to what the block holds from the sequence header on.
  const size_t size = std::min<size_t>(mvi->cbSequenceHeader, mt.cbFormat - headerAt);
  const uint8_t* h = mt.pbFormat + headerAt;
  for (size_t at = 0; at + 2 < size;) {
    // Each set has a two-byte length before it: 00 02 67 42 becomes 00 00 00 01 67 42. A zero or
    // overlong length ends the loop, and the sets found so far are returned.
    const size_t n = (size_t(h[at]) << 8) | h[at + 1];
    if (n == 0 || n > size - at - 2) break;
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), h + at + 2, h + at + 2 + n);
    at += 2 + n;
  }
  return out;
}

}  // namespace ts
