// Matroska output; it has no settings of its own.
#pragma once

#include <Options/Options.h>

class CMKVOptions : public COptions {
 public:
  explicit CMKVOptions(COptionsProvider* owner = nullptr);
};
