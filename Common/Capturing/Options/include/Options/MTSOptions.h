// MPEG-2 transport-stream output; it has no settings of its own.
#pragma once

#include <Options/Options.h>

class CMTSOptions : public COptions {
 public:
  explicit CMTSOptions(COptionsProvider* owner = nullptr);
};
