// MPEG-2 program-stream output.
#pragma once

#include <Options/BitrateOptions.h>

class CMpeg2Options : public CBitrateOptions {
 public:
  // Both bitrates start at -1, unlike MP4 and Flash Video.
  explicit CMpeg2Options(COptionsProvider* owner = nullptr);
};
