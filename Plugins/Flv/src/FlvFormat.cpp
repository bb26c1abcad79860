/*
 * Lays out the byte structures of an FLV file and turns start-code H.264 into length-prefixed
 * units. Multi-byte numbers go out big-endian through the Put helpers. ForEachUnit drives both the
 * measuring pass and the converting pass, so ConvertedLength gives the capacity ConvertStartCodes
 * needs. Parameter sets found during conversion or in a sequence header gather in an
 * AvcParameterSets, which BuildAvcConfig then serialises. Nothing is kept between calls.
 */
#include <Flv/FlvFormat.h>

#include <algorithm>

namespace flv {

void PutU16(BYTE* at, unsigned value) {
  at[0] = BYTE(value >> 8);
  at[1] = BYTE(value);
}

void PutU24(BYTE* at, unsigned value) {
  at[0] = BYTE(value >> 16);
  at[1] = BYTE(value >> 8);
  at[2] = BYTE(value);
}

void PutU32(BYTE* at, unsigned value) {
  at[0] = BYTE(value >> 24);
  PutU24(at + 1, value);
}

void MakeFileHeader(bool video, bool audio, BYTE out[kFileHeaderSize]) {
  out[0] = 'F';
  out[1] = 'L';
  out[2] = 'V';
  out[3] = 1;
  out[4] = BYTE((video ? 0x01 : 0) | (audio ? 0x04 : 0));
  PutU32(out + 5, kFileHeaderSize);
}

void MakeTagHeader(BYTE type, unsigned dataSize, LONGLONG milliseconds, BYTE out[kTagHeaderSize]) {
  const auto time = static_cast<unsigned>(milliseconds);
  out[0] = type;
  PutU24(out + 1, dataSize);
  PutU24(out + 4, time & 0xFFFFFF);
  // The low 24 bits come first and the top byte follows them, so 0x01020304 is stored as 02 03 04
  // 01.
  out[7] = BYTE(time >> 24);
  PutU24(out + 8, 0);
}

BYTE AudioTagByte(int codec, const WAVEFORMATEX& format) {
  int rate = 3;
  switch (format.nSamplesPerSec) {
    case 5512: rate = 0; break;
    case 11025: rate = 1; break;
    case 22050: rate = 2; break;
    default: rate = 3; break;
  }
  const int size = format.wBitsPerSample == 16 ? 1 : 0;
  const int stereo = (format.nChannels == 2 || codec == kSoundAAC) ? 1 : 0;
  // 16-bit AAC at 48000 Hz gives 10 * 16 + 3 * 4 + 2 + 1 = 0xAF, even for one channel.
  return BYTE(codec * 16 + rate * 4 + size * 2 + stereo);
}

namespace {

// The offset of the next 00 00 01 at or after 'from', or length when there is none.
int NextStartCode(const BYTE* data, int length, int from) {
  for (int i = from; i + 2 < length; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  return length;
}

// Calls unit(begin, size) for every unit of start-code input.
template <class F>
void ForEachUnit(const BYTE* data, int length, F unit) {
  int at = NextStartCode(data, length, 0);
  while (at < length) {
    const int begin = at + 3;
    const int next = NextStartCode(data, length, begin);
    int end = next;
    // The zero before a following start code belongs to a four-byte start code.
    if (next < length && end > begin && data[end - 1] == 0) --end;
    // Back-to-back start codes leave an empty unit, which is skipped. The last unit runs to the
    // end of the input and keeps any trailing zeros.
    if (end > begin) unit(data + begin, end - begin);
    at = next;
  }
}

void Collect(const BYTE* unit, int size, AvcParameterSets* sets) {
  if (!sets || size < 1) return;
  // The low five bits of the first byte are the H.264 unit type: 7 is an SPS, 8 a PPS.
  const int type = unit[0] & 0x1F;
  if (type == 7) sets->sps.emplace_back(unit, unit + size);
  else if (type == 8) sets->pps.emplace_back(unit, unit + size);
}

}  // namespace

int ConvertedLength(const BYTE* data, int length) {
  int total = 0;
  ForEachUnit(data, length, [&](const BYTE*, int size) { total += 4 + size; });
  return total;
}

int ConvertStartCodes(const BYTE* data, int length, BYTE* out, int capacity, AvcParameterSets* sets) {
  int written = 0;
  ForEachUnit(data, length, [&](const BYTE* unit, int size) {
    // A unit that does not fit is left out whole, and its parameter set is not collected; a later,
    // smaller one may still be written.
    if (written + 4 + size > capacity) return;
    PutU32(out + written, unsigned(size));
    std::copy(unit, unit + size, out + written + 4);
    written += 4 + size;
    Collect(unit, size, sets);
  });
  return written;
}

BOOL ReadSequenceHeader(const BYTE* data, int length, AvcParameterSets* sets) {
  int at = 0;
  while (length - at > 2) {
    const int size = (data[at] << 8) | data[at + 1];
    at += 2;
    // An empty or overlong entry ends the walk, but the sets read before it stay collected.
    if (size == 0 || size > length - at) break;
    Collect(data + at, size, sets);
    at += size;
  }
  return sets && (!sets->sps.empty() || !sets->pps.empty());
}

BOOL BuildAvcConfig(const AvcParameterSets& sets, int nalLengthSize, BYTE profile, BYTE compatibility, BYTE level,
                    CBuffer* out) {
  // The SPS count has five bits in the record and the PPS count one byte.
  if (!out || sets.sps.size() > 31 || sets.pps.size() > 255) return FALSE;
  // The last SPS overrides the caller's profile, compatibility and level.
  if (!sets.sps.empty() && sets.sps.back().size() >= 4) {
    profile = sets.sps.back()[1];
    compatibility = sets.sps.back()[2];
    level = sets.sps.back()[3];
  }
  // Six head bytes plus the PPS count; each set then adds a two-byte length.
  int total = 7;
  for (const auto& s : sets.sps) total += 2 + int(s.size());
  for (const auto& p : sets.pps) total += 2 + int(p.size());
  if (!out->Reserve(0) || !out->Reserve(total)) return FALSE;
  // The low two bits hold the length size minus one: 4 gives 0xFF, 2 gives 0xFD.
  const BYTE head[6] = {1, profile, compatibility, level, BYTE(0xFC | ((nalLengthSize - 1) & 3)),
                        BYTE(0xE0 | sets.sps.size())};
  BOOL ok = out->Append(head, 6);
  auto appendSet = [&](const std::vector<BYTE>& set) -> BOOL {
    if (set.size() > 0xFFFF) return FALSE;
    BYTE size[2];
    PutU16(size, unsigned(set.size()));
    return out->Append(size, 2) && out->Append(set.data(), int(set.size())) ? TRUE : FALSE;
  };
  for (const auto& s : sets.sps) ok = ok && appendSet(s);
  const BYTE count = BYTE(sets.pps.size());
  ok = ok && out->Append(&count, 1);
  for (const auto& p : sets.pps) ok = ok && appendSet(p);
  return ok;
}

}  // namespace flv
