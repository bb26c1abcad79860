// A Cluster: its time code and its blocks.
#pragma once

#include "CMaster.h"
#include "CSimpleBlock.h"
#include "CUInt.h"

class CCluster : public CMaster {
 public:
  CCluster() : CMaster(0x1F43B675) {
    Add(&Timecode);
    Add(&Position);
    Add(&PrevSize);
  }
  CUInt Timecode{0xE7}, Position{0xA7}, PrevSize{0xAB};
  bool HasBlocks() { return !List().empty(); }
};
