/*
 * Writes the sound description for PCM, A-law and mu-law streams and trims PCM samples whose
 * beginning is not wanted.
 */
#include "WaveHandler.h"

#include <cstring>

#include "EsdsWriter.h"

namespace MP4Writer {

HRESULT WaveHandler::WriteSampleEntry(AtomWriter& stsd, uint32_t trackId, uint16_t dataReference, uint32_t) {
  const WAVEFORMATEX& wf = Format();
  const uint32_t type = wf.wFormatTag == 6 ? FourCC("alaw") : wf.wFormatTag == 7 ? FourCC("ulaw") : FourCC("lpcm");
  std::shared_ptr<Atom> entry = stsd.CreateAtom(type);
  uint32_t flags = 0;
  if (wf.wFormatTag == WAVE_FORMAT_PCM) {
    flags = 0x8;                                // packed, little-endian
    if (wf.wBitsPerSample > 8) flags |= 0x4;  // signed integers
  }
  double rate = double(wf.nSamplesPerSec);
  uint64_t rateBits;
  // A version 2 description stores the rate as a 64-bit float, so the bits of the double are
  // copied unchanged into an integer.
  std::memcpy(&rateBits, &rate, sizeof(rateBits));
  Bytes b;
  b.Zero(6).U16(dataReference);
  b.U16(2).U16(0).U32(0);                      // version 2, revision, vendor
  b.U16(3).U16(16).U16(0xFFFE).U16(0).U32(0x00010000);
  b.U32(72).U64(rateBits).U32(wf.nChannels).U32(0x7F000000).U32(wf.wBitsPerSample);
  b.U32(flags).U32(wf.nBlockAlign).U32(1);
  entry->Append(b.Data());
  // The extra bytes counted by cbSize are added only if the block is longer than the bare
  // structure. The total is capped at cbFormat below, so a wrong cbSize cannot cause a read past
  // the block.
  const size_t formatBytes = sizeof(WAVEFORMATEX) + (m_mt.cbFormat > sizeof(WAVEFORMATEX) ? wf.cbSize : 0);
  WriteEsds(*entry, trackId, 0xC0, 0x15, m_mt.pbFormat, formatBytes <= m_mt.cbFormat ? formatBytes : m_mt.cbFormat);
  return entry->Close();
}

bool WaveHandler::CutFront(IMediaSample* sample, REFERENCE_TIME newStart) {
  if (!CanCut() || !sample) return false;
  REFERENCE_TIME start = 0, stop = 0;
  if (sample->GetTime(&start, &stop) != S_OK || newStart <= start) return false;
  const WAVEFORMATEX& wf = Format();
  // Rounds down to whole frames. From 0.20 s to 0.25 s at 48000 Hz is 500000 units, which gives
  // 2400 frames, or 9600 bytes at 4 bytes per frame.
  const int64_t frames = (newStart - start) * int64_t(wf.nSamplesPerSec) / 10000000;
  int64_t drop = frames * wf.nBlockAlign;
  const LONG length = sample->GetActualDataLength();
  // A new start beyond the data leaves an empty sample, not a negative length.
  if (drop > length) drop = length;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data))) return false;
  // The two ranges can overlap, so memcpy would not do.
  std::memmove(data, data + drop, size_t(length - drop));
  sample->SetActualDataLength(LONG(length - drop));
  sample->SetTime(&newStart, &stop);
  return true;
}

}  // namespace MP4Writer
