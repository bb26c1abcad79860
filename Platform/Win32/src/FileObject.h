// An open file (or folder) behind a HANDLE.
#pragma once

#include <string>

#include "KernelObject.h"
#include "ShareRegistry.h"

namespace mc::win32 {

// Keeps what the handle calls need: descriptor, granted rights and folder flag. It also holds what
// the destructor needs to undo the open.
class FileObject : public KernelObject {
 public:
  FileObject(int fd, std::string path, ShareRegistry::FileId id, uint64_t shareToken, DWORD rights,
             bool deleteOnClose, bool directory);
  ~FileObject() override;

  int Fd() const { return fd_; }
  DWORD Rights() const { return rights_; }
  bool IsDirectory() const { return directory_; }

 private:
  int fd_;
  std::string path_;
  ShareRegistry::FileId id_;
  // Issued by ShareRegistry::Open and handed back to Close with id_.
  uint64_t shareToken_;
  DWORD rights_;
  bool deleteOnClose_;
  bool directory_;
};

}  // namespace mc::win32
