/*
 * Owns an open file's descriptor and share registration, releasing both on destruction.
 */
#include "FileObject.h"

#include <unistd.h>

namespace mc::win32 {

FileObject::FileObject(int fd, std::string path, ShareRegistry::FileId id, uint64_t shareToken, DWORD rights,
                       bool deleteOnClose, bool directory)
    : KernelObject(ObjectKind::File),
      fd_(fd),
      path_(std::move(path)),
      id_(id),
      shareToken_(shareToken),
      rights_(rights),
      deleteOnClose_(deleteOnClose),
      directory_(directory) {}

FileObject::~FileObject() {
  // Removal comes before the share entry is given up, so the registry still counts this open while
  // the name disappears.
  if (deleteOnClose_) {
    if (directory_) rmdir(path_.c_str());
    else unlink(path_.c_str());
  }
  close(fd_);
  ShareRegistry::Instance().Close(id_, shareToken_);
}

}  // namespace mc::win32
