// An 8-bit string element, written without its terminator; empty is not written.
#pragma once

#include "CBinary.h"

class CANSI : public CBinary {
 public:
  explicit CANSI(uint32_t id) : CBinary(id) {}
  void SetString(const char* text) { Set(text, std::char_traits<char>::length(text)); }
};
