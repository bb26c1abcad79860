/*
 * Turns start-code H.264 samples into length-prefixed units for the file and keeps the first SPS
 * and PPS it meets for the avcC box. WriteEntryChildren can list only sets already stored, so
 * samples must be appended, or RestoreSetup called, before the sample entry is written.
 * LearnedSetup and RestoreSetup carry the sets across as one block of bytes.
 */
#include "H264ByteStreamHandler.h"

#include <Mp4/NALUnit.h>

#include "VideoFormat.h"

namespace MP4Writer {

H264ByteStreamHandler::H264ByteStreamHandler(const AM_MEDIA_TYPE& mt) : VideoHandler(mt) {
  if (const BITMAPINFOHEADER* b = BitmapHeaderOf(m_mt, &m_avgTimePerFrame)) {
    m_width = b->biWidth;
    m_height = b->biHeight;
  }
}

REFERENCE_TIME H264ByteStreamHandler::DefaultDuration() const {
  // A format block without a frame time falls back to the nominal rate.
  return m_avgTimePerFrame > 0 ? m_avgTimePerFrame : 10000000 / NominalRate();
}

HRESULT H264ByteStreamHandler::AppendSampleData(AtomWriter& box, const BYTE* data, size_t size, size_t* written) {
  if (written) *written = 0;
  m_buffer.clear();
  size_t pos = 0;
  NALUnit unit;
  // Each start code is replaced by a 32-bit length: 00 00 01 and a 5-byte unit become 00 00 00 05
  // and the unit, so 9 bytes are written for 8 received.
  while (pos < size && unit.Locate(data + pos, size - pos, 0, true)) {
    const size_t length = unit.Length();
    const uint8_t prefix[4] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    m_buffer.insert(m_buffer.end(), prefix, prefix + 4);
    m_buffer.insert(m_buffer.end(), unit.Start(), unit.Start() + length);
    if (unit.Type() == 7 && !m_spsStored) {
      m_sps.assign(unit.Start(), unit.Start() + length);
      m_spsStored = true;
    } else if (unit.Type() == 8 && !m_ppsStored) {
      m_pps.assign(unit.Start(), unit.Start() + length);
      m_ppsStored = true;
    }
    pos += unit.EndOffset(data + pos);
  }
  // A sample without a unit succeeds with nothing written.
  if (m_buffer.empty()) return S_OK;
  HRESULT hr = box.Append(m_buffer.data(), m_buffer.size());
  if (SUCCEEDED(hr) && written) *written = m_buffer.size();
  return hr;
}

// Flags (1: SPS, 2: PPS), then each stored set as a 32-bit length and its bytes.
std::vector<uint8_t> H264ByteStreamHandler::LearnedSetup() const {
  if (!m_spsStored && !m_ppsStored) return {};
  Bytes b;
  b.U8((m_spsStored ? 1 : 0) | (m_ppsStored ? 2 : 0));
  // A missing set is stored with length 0, since RestoreSetup reads both lengths whatever the
  // flags say.
  b.U32(uint32_t(m_sps.size())).Raw(m_sps.data(), m_sps.size());
  b.U32(uint32_t(m_pps.size())).Raw(m_pps.data(), m_pps.size());
  return b.Data();
}

void H264ByteStreamHandler::RestoreSetup(const std::vector<uint8_t>& setup) {
  size_t pos = 1;
  auto take = [&](std::vector<uint8_t>* out) {
    if (pos + 4 > setup.size()) return false;
    const size_t n = (size_t(setup[pos]) << 24) | (size_t(setup[pos + 1]) << 16) | (size_t(setup[pos + 2]) << 8) |
                     setup[pos + 3];
    pos += 4;
    // Compared with the bytes left, so that a huge length cannot overflow pos + n.
    if (n > setup.size() - pos) return false;
    out->assign(setup.begin() + long(pos), setup.begin() + long(pos + n));
    pos += n;
    return true;
  };
  // Both sets are read into locals first; a truncated block leaves the handler as it was.
  std::vector<uint8_t> sps, pps;
  if (setup.empty() || !take(&sps) || !take(&pps)) return;
  m_spsStored = (setup[0] & 1) != 0;
  m_ppsStored = (setup[0] & 2) != 0;
  m_sps = std::move(sps);
  m_pps = std::move(pps);
}

void H264ByteStreamHandler::WriteEntryChildren(AtomWriter& entry, uint32_t) {
  SpsParser sps;
  uint8_t profile = 0, constraints = 0, level = 0;
  if (m_spsStored) {
    // Locate is asked for 4-byte length prefixes here, so the stored unit gets one back.
    std::vector<uint8_t> prefixed = {uint8_t(m_sps.size() >> 24), uint8_t(m_sps.size() >> 16),
                                     uint8_t(m_sps.size() >> 8), uint8_t(m_sps.size())};
    prefixed.insert(prefixed.end(), m_sps.begin(), m_sps.end());
    if (sps.Locate(prefixed.data(), prefixed.size(), 4, true) && sps.Parse()) {
      profile = sps.Profile();
      constraints = sps.Constraints();
      level = sps.Level();
    }
  }
  Bytes b;
  // The low two bits of 0xFF announce 4-byte unit lengths, matching the prefixes written by
  // AppendSampleData.
  b.U8(1).U8(profile).U8(constraints).U8(level).U8(0xFF);
  // Only the parameter sets the stream delivered are listed.
  if (m_spsStored) b.U8(0xE1).U16(uint32_t(m_sps.size())).Raw(m_sps.data(), m_sps.size());
  else b.U8(0xE0);
  if (m_ppsStored) b.U8(1).U16(uint32_t(m_pps.size())).Raw(m_pps.data(), m_pps.size());
  else b.U8(0);
  std::shared_ptr<Atom> avcC = entry.CreateAtom(FourCC("avcC"));
  avcC->Append(b.Data());
  avcC->Close();
}

}  // namespace MP4Writer
