// A 32-bit float element.
#pragma once

#include "CSimpleVar.h"

class CFloat : public CSimpleVar<float, CFloat> {
 public:
  // Starts absent; once Set, even 0.0 is written, as four bytes.
  explicit CFloat(uint32_t id) : CSimpleVar(id, 0.0f, false) {}

 protected:
  uint64_t PayloadSize() override { return 4; }
  int WritePayload(IStream* stream) override;
};
