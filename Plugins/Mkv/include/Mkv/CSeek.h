// The SeekHead: a list of Seek entries.
#pragma once

#include "CSeekHead.h"

class CSeek : public CMaster {
 public:
  CSeek() : CMaster(0x114D9B74) {}
  void AddEntry(uint32_t target, uint64_t position) { Append(std::make_unique<CSeekHead>(target, position)); }
};
