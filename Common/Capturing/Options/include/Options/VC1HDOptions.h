// VC-1 HD transport-stream output; it has no settings of its own.
#pragma once

#include <Options/Options.h>

class CVC1HDOptions : public COptions {
 public:
  explicit CVC1HDOptions(COptionsProvider* owner = nullptr);
};
