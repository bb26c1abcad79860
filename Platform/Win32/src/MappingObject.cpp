#include "MappingObject.h"

#include <sys/mman.h>
#include <unistd.h>

namespace mc::win32 {

MappingObject::~MappingObject() {
  if (!unlinkName_.empty()) shm_unlink(unlinkName_.c_str());
  close(fd_);
}

}  // namespace mc::win32
