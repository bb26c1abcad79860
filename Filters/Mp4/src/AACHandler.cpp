#include "AACHandler.h"

#include "EsdsWriter.h"

#include <algorithm>

namespace MP4Writer {

HRESULT AACHandler::WriteSampleEntry(AtomWriter& stsd, uint32_t trackId, uint16_t dataReference, uint32_t timescale) {
  const WAVEFORMATEX& wf = Format();
  std::shared_ptr<Atom> entry = stsd.CreateAtom(FourCC("mp4a"));
  Bytes b;
  b.Zero(6).U16(dataReference).Zero(8);
  b.U16(wf.nChannels).U16(wf.wBitsPerSample ? wf.wBitsPerSample : 16).U32(0);
  // 16.16 rate; rates above 65535 Hz are given by the AudioSpecificConfig alone.
  b.U32(timescale < 0x10000 ? timescale << 16 : 0);
  entry->Append(b.Data());
  const size_t extra = m_mt.cbFormat > sizeof(WAVEFORMATEX) ? m_mt.cbFormat - sizeof(WAVEFORMATEX) : 0;
  WriteEsds(*entry, trackId, 0x40, 0x15, m_mt.pbFormat + sizeof(WAVEFORMATEX), extra);
  return entry->Close();
}

uint32_t AACHandler::SampleTicks(size_t) const {
  const size_t extra = m_mt.cbFormat > sizeof(WAVEFORMATEX) ? m_mt.cbFormat - sizeof(WAVEFORMATEX) : 0;
  const BYTE* asc = m_mt.pbFormat + sizeof(WAVEFORMATEX);
  if (extra < 2) return 1024;
  // Object type (5 bits), rate index (4, then 24 bits of rate when it is 15), channels (4), then
  // the frame length flag of the general audio configuration.
  uint64_t word = 0;
  for (size_t i = 0; i < extra && i < 8; ++i) word |= uint64_t(asc[i]) << (56 - 8 * i);
  const uint32_t object = uint32_t(word >> 59);
  uint32_t bits = 5;
  const uint32_t rateIndex = uint32_t(word >> (64 - bits - 4)) & 0xF;
  bits += 4;
  if (rateIndex == 15) bits += 24;
  bits += 4;
  if (object == 0 || object > 4 || bits + 1 > 8 * std::min<size_t>(extra, 8)) return 1024;
  return (word >> (63 - bits)) & 1 ? 960 : 1024;
}

}  // namespace MP4Writer
