// Cues: cue points, each with one CueTrackPositions.
#pragma once

#include "CMaster.h"
#include "CUInt.h"

// Children are written in the order added, and one that was never Set takes no bytes.
class CCueTrackPosition : public CMaster {
 public:
  CCueTrackPosition() : CMaster(0xB7) {
    for (CID* child : std::initializer_list<CID*>{&CueTrack, &CueClusterPosition, &CueBlockNumber, &CueCodecState})
      Add(child);
  }
  CUInt CueTrack{0xF7}, CueClusterPosition{0xF1}, CueBlockNumber{0x5378}, CueCodecState{0xEA};
};

class CCuePoint : public CMaster {
 public:
  // The track positions go in through Append, so they are written after the time.
  CCuePoint() : CMaster(0xBB) { Add(&CueTime); }
  CUInt CueTime{0xB3};
};

class CCue : public CMaster {
 public:
  // Has no fixed children; the cue points are appended and owned by the list.
  CCue() : CMaster(0x1C53BB6B) {}
};
