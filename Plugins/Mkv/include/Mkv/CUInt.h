// An unsigned integer element; made with a value other than 0 it starts present.
#pragma once

#include "CSimpleVar.h"

class CUInt : public CSimpleVar<uint64_t, CUInt> {
 public:
  explicit CUInt(uint32_t id, uint64_t value = 0) : CSimpleVar(id, value, value != 0) {}

 protected:
  uint64_t PayloadSize() override;
  int WritePayload(IStream* stream) override;
};
