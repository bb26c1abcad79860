#include "AACHandler.h"

#include "EsdsWriter.h"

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

}  // namespace MP4Writer
