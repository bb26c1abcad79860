// A signed integer element.
#pragma once

#include "CSimpleVar.h"

class CInt : public CSimpleVar<int64_t, CInt> {
 public:
  // Starts absent, so nothing is written until Set; a Set 0 is written.
  explicit CInt(uint32_t id) : CSimpleVar(id, 0, false) {}

 protected:
  uint64_t PayloadSize() override;
  int WritePayload(IStream* stream) override;
};
