// An EBML variable-size integer on its own (element sizes, the track number inside blocks).
#pragma once

#include "CID.h"

class CLength : public CID {
 public:
  // The reserved 8-byte all-ones value: a size that is not stated.
  static const uint64_t kUnknown = 0x00FFFFFFFFFFFFFFULL;

  explicit CLength(uint64_t value = 0) : CID(0), m_value(value) {}
  uint64_t GetSize(bool withHeader) override;
  int Write(IStream* stream) override;

  // Smallest width from 1 to 8 that holds v (all-ones of a width avoided); 8 for kUnknown.
  static int Width(uint64_t v);
  // The bytes of v in the given width (at least Width(v)).
  static void Bytes(uint64_t v, int width, std::vector<uint8_t>* out);

  uint64_t m_value;
};
