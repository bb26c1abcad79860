// MP4 output, H.264 video and AAC sound.
#pragma once

#include <Options/BitrateOptions.h>

class CMp4Options : public CBitrateOptions {
 public:
  explicit CMp4Options(COptionsProvider* owner = nullptr);
};
