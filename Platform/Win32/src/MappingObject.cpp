/*
 * Ties a shared-memory name to locks on a descriptor that the object owns and closes.
 */
#include "MappingObject.h"

#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace mc::win32 {

MappingObject::MappingObject(int fd, unsigned long long size, bool writable, std::string sharedName)
    : KernelObject(ObjectKind::Mapping), fd_(fd), size_(size), writable_(writable), unlinkName_(std::move(sharedName)) {
  if (!unlinkName_.empty()) flock(fd_, LOCK_SH);
}

MappingObject::~MappingObject() {
  // The exclusive lock is granted only when no other holder remains; LOCK_NB avoids waiting for
  // them.
  if (!unlinkName_.empty() && flock(fd_, LOCK_EX | LOCK_NB) == 0) shm_unlink(unlinkName_.c_str());
  close(fd_);
}

}  // namespace mc::win32
