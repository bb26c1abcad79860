// Uncompressed YUV video (YUY2, UYVY, YV12, NV12) stored as it comes.
#pragma once

#include "VideoHandler.h"

namespace MP4Writer {

class YUVVideoHandler : public VideoHandler {
 public:
  using VideoHandler::VideoHandler;
  int PictureWidth() const override;
  int PictureHeight() const override;

 protected:
  uint32_t EntryType() const override;
  const char* CompressorName() const override { return "YUV Video"; }
  uint16_t Depth() const override;
};

}  // namespace MP4Writer
