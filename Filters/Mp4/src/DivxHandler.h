// MPEG-4 Part 2 video ('mp4v' with esds); the decoder configuration comes from the format block or
// from the first VOL header in the stream.
#pragma once

#include "VideoHandler.h"

#include <vector>

namespace MP4Writer {

class DivxHandler : public VideoHandler {
 public:
  explicit DivxHandler(const AM_MEDIA_TYPE& mt);
  int PictureWidth() const override;
  int PictureHeight() const override;
  HRESULT AppendSampleData(AtomWriter& box, const BYTE* data, size_t size, size_t* written) override;
  std::vector<uint8_t> LearnedSetup() const override { return m_config; }
  void RestoreSetup(const std::vector<uint8_t>& setup) override { m_config = setup; }

 protected:
  uint32_t EntryType() const override { return FourCC("mp4v"); }
  void WriteEntryChildren(AtomWriter& entry, uint32_t trackId) override;

 private:
  std::vector<uint8_t> m_config;
};

}  // namespace MP4Writer
