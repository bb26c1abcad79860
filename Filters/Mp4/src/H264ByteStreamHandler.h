// H.264 with start codes: NAL units are rewritten with 4-byte lengths and the first SPS and PPS are
// kept for the avcC written when the track closes.
#pragma once

#include "VideoHandler.h"

#include <vector>

namespace MP4Writer {

class H264ByteStreamHandler : public VideoHandler {
 public:
  explicit H264ByteStreamHandler(const AM_MEDIA_TYPE& mt);
  int PictureWidth() const override { return m_width; }
  int PictureHeight() const override { return m_height; }
  REFERENCE_TIME DefaultDuration() const override;
  HRESULT AppendSampleData(AtomWriter& box, const BYTE* data, size_t size, size_t* written) override;
  std::vector<uint8_t> LearnedSetup() const override;
  void RestoreSetup(const std::vector<uint8_t>& setup) override;

 protected:
  uint32_t EntryType() const override { return FourCC("avc1"); }
  void WriteEntryChildren(AtomWriter& entry, uint32_t trackId) override;

 private:
  REFERENCE_TIME m_avgTimePerFrame = 0;
  int m_width = 0;
  int m_height = 0;
  std::vector<uint8_t> m_sps;
  std::vector<uint8_t> m_pps;
  bool m_spsStored = false;
  bool m_ppsStored = false;
  std::vector<uint8_t> m_buffer;
};

}  // namespace MP4Writer
