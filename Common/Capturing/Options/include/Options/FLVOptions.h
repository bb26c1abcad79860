// Flash Video output, H.264 video and AAC sound.
#pragma once

#include <Options/BitrateOptions.h>

class CFLVOptions : public CBitrateOptions {
 public:
  explicit CFLVOptions(COptionsProvider* owner = nullptr);
};
