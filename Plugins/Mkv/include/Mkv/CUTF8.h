// A text element kept as wide text and written as UTF-8 without terminator; empty is not written.
#pragma once

#include "CBinary.h"

class CUTF8 : public CBinary {
 public:
  explicit CUTF8(uint32_t id) : CBinary(id) {}
  void SetString(const wchar_t* text);
};
