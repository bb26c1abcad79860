// The segment Info.
#pragma once

#include "CBinary.h"
#include "CFloat.h"
#include "CInt.h"
#include "CMaster.h"
#include "CUInt.h"
#include "CUTF8.h"

class CInfo : public CMaster {
 public:
  CInfo() : CMaster(0x1549A966) {
    // This is the order in the file; children left unset or empty are skipped.
    for (CID* child : std::initializer_list<CID*>{&SegmentUID, &PrevUID, &NextUID, &SegmentFilename, &PrevFilename,
                                                  &NextFilename, &TimecodeScale, &Duration, &DateUTC, &Title,
                                                  &MuxingApp, &WritingApp})
      Add(child);
  }
  CBinary SegmentUID{0x73A4}, PrevUID{0x3CB923}, NextUID{0x3EB923};
  CUTF8 SegmentFilename{0x7384}, PrevFilename{0x3C83AB}, NextFilename{0x3E83BB};
  // Nanoseconds per time code unit: 1000000 makes cluster, block and cue times count in
  // milliseconds.
  CUInt TimecodeScale{0x2AD7B1, 1000000};
  // Counted in TimecodeScale units, so 90 seconds is 90000 at the scale above.
  CFloat Duration{0x4489};
  // Signed because Matroska dates count from a fixed epoch and can lie before it.
  CInt DateUTC{0x4461};
  CUTF8 Title{0x7BA9}, MuxingApp{0x4D80}, WritingApp{0x5741};
};
