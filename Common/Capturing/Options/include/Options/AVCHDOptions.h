// AVCHD output; it has no settings of its own.
#pragma once

#include <Options/Options.h>

class CAVCHDOptions : public COptions {
 public:
  explicit CAVCHDOptions(COptionsProvider* owner = nullptr);
};
