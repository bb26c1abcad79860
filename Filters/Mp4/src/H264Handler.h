// H.264 with length-prefixed NAL units and an MPEG2VIDEOINFO that carries the parameter sets.
#pragma once

#include "VideoHandler.h"

namespace MP4Writer {

class H264Handler : public VideoHandler {
 public:
  using VideoHandler::VideoHandler;
  int PictureWidth() const override;
  int PictureHeight() const override;
  REFERENCE_TIME DefaultDuration() const override;

 protected:
  uint32_t EntryType() const override { return FourCC("avc1"); }
  void WriteEntryChildren(AtomWriter& entry, uint32_t trackId) override;
};

}  // namespace MP4Writer
