// The EBML header.
#pragma once

#include "CANSI.h"
#include "CMaster.h"
#include "CUInt.h"

class CEBML : public CMaster {
 public:
  // The base keeps the addresses of these members, so the object must not be moved once built.
  CEBML() : CMaster(0x1A45DFA3) {
    for (CID* child : std::initializer_list<CID*>{&EBMLVersion, &EBMLReadVersion, &EBMLMaxIDLength, &EBMLMaxSizeLength,
                                                  &DocType, &DocTypeVersion, &DocTypeReadVersion})
      Add(child);
  }
  // These start without a value being given here; the header's values have to be Set before it is
  // written.
  CUInt EBMLVersion{0x4286}, EBMLReadVersion{0x42F7}, EBMLMaxIDLength{0x42F2}, EBMLMaxSizeLength{0x42F3};
  CANSI DocType{0x4282};
  CUInt DocTypeVersion{0x4287}, DocTypeReadVersion{0x4285};
};
