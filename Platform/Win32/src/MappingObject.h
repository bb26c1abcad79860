// A file mapping: a file descriptor of shared memory or of a file, and its size.
#pragma once

#include <Win32/WinTypes.h>

#include <string>

#include "KernelObject.h"

namespace mc::win32 {

class MappingObject : public KernelObject {
 public:
  // unlinkName: the shared-memory name this object created and removes when it dies (empty if none).
  MappingObject(int fd, unsigned long long size, bool writable, std::string unlinkName)
      : KernelObject(ObjectKind::Mapping), fd_(fd), size_(size), writable_(writable), unlinkName_(std::move(unlinkName)) {}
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
