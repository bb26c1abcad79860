/*
 * Builds the H.264 sample entry from the media type alone. Picture size and frame time come from
 * its bitmap header, and the avcC comes from the MPEG2VIDEOINFO sequence header, a run of
 * parameter sets that each follow a 2-byte big-endian length. A short format or a bad length gives
 * an avcC with zero counts, not an error.
 */
#include "H264Handler.h"

#include <cstdlib>

#include "VideoFormat.h"

namespace MP4Writer {

int H264Handler::PictureWidth() const {
  const BITMAPINFOHEADER* b = BitmapHeaderOf(m_mt);
  return b ? b->biWidth : 0;
}

int H264Handler::PictureHeight() const {
  const BITMAPINFOHEADER* b = BitmapHeaderOf(m_mt);
  return b ? std::abs(b->biHeight) : 0;
}

REFERENCE_TIME H264Handler::DefaultDuration() const {
  REFERENCE_TIME t = 0;
  BitmapHeaderOf(m_mt, &t);
  // Units are 100 ns: a nominal rate of 25 gives 400000.
  return t > 0 ? t : 10000000 / NominalRate();
}

void H264Handler::WriteEntryChildren(AtomWriter& entry, uint32_t) {
  Bytes b;
  const size_t fixed = FIELD_OFFSET(MPEG2VIDEOINFO, dwSequenceHeader[0]);
  const MPEG2VIDEOINFO* info = m_mt.cbFormat >= fixed ? reinterpret_cast<const MPEG2VIDEOINFO*>(m_mt.pbFormat) : nullptr;
  size_t seqSize = 0;
  const uint8_t* seq = nullptr;
  if (info) {
    seqSize = info->cbSequenceHeader;
    if (seqSize > m_mt.cbFormat - fixed) seqSize = m_mt.cbFormat - fixed;
    seq = MPEG2_SEQUENCE_INFO(info);
  }
  // The first parameter set counts only when it lies wholly inside the sequence header.
  size_t spsLength = 0;
  if (seq && seqSize >= 2) {
    spsLength = (size_t(seq[0]) << 8) | seq[1];
    if (spsLength == 0 || 2 + spsLength > seqSize) spsLength = 0;
  }
  const uint32_t lengthSize = info && info->dwFlags >= 1 && info->dwFlags <= 4 ? info->dwFlags : 4;
  // seq[4] is the third byte of the SPS, past the 2-byte length, the NAL header and the profile.
  b.U8(1).U8(info ? info->dwProfile : 0).U8(spsLength >= 3 ? seq[4] : 0).U8(info ? info->dwLevel : 0);
  // Six set bits above the length size minus one: 4 gives 0xFF.
  b.U8((lengthSize - 1) | 0xFC);
  if (spsLength) {
    b.U8(0xE1).U16(uint32_t(spsLength)).Raw(seq + 2, spsLength);
  } else {
    b.U8(0xE0);
  }
  // Without a usable SPS the scan starts at the end, so no PPS is written either.
  size_t pos = spsLength ? 2 + spsLength : seqSize;
  bool pps = false;
  while (pos + 2 <= seqSize) {
    const size_t l = (size_t(seq[pos]) << 8) | seq[pos + 1];
    if (pos + 2 + l > seqSize) break;
    if (l > 0 && (seq[pos + 2] & 0x1F) == 8) {
      b.U8(1).U16(uint32_t(l)).Raw(seq + pos + 2, l);
      pps = true;
      break;
    }
    pos += 2 + l;
  }
  if (!pps) b.U8(0);
  std::shared_ptr<Atom> avcC = entry.CreateAtom(FourCC("avcC"));
  avcC->Append(b.Data());
  avcC->Close();
}

}  // namespace MP4Writer
