// A file mapping: a file descriptor of shared memory or of a file, and its size.
#pragma once

#include <Win32/WinTypes.h>

#include <string>

#include "KernelObject.h"

namespace mc::win32 {

class MappingObject : public KernelObject {
 public:
  // sharedName: the shared-memory name behind a named mapping (empty if none). Each process that has it
  // open holds a shared lock on it; the last one to close it removes the name.
  MappingObject(int fd, unsigned long long size, bool writable, std::string sharedName);
  ~MappingObject() override;

  int Fd() const { return fd_; }
  unsigned long long Size() const { return size_; }
  bool Writable() const { return writable_; }

 private:
  int fd_;
  unsigned long long size_;
  bool writable_;
  std::string unlinkName_;
};

}  // namespace mc::win32
