// The state of a FindFirstFileW search: the matching entries, read at once and sorted by name.
#pragma once

#include <Win32/FileApi.h>

#include <vector>

#include "KernelObject.h"

namespace mc::win32 {

class FindObject : public KernelObject {
 public:
  explicit FindObject(std::vector<WIN32_FIND_DATAW> entries)
      : KernelObject(ObjectKind::Find), entries_(std::move(entries)) {}

  // False when every entry has been handed out.
  bool Next(WIN32_FIND_DATAW* data) {
    if (next_ >= entries_.size()) return false;
    *data = entries_[next_++];
    return true;
  }

 private:
  std::vector<WIN32_FIND_DATAW> entries_;
  size_t next_ = 0;
};

}  // namespace mc::win32
