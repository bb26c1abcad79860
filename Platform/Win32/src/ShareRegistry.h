// Share modes of the open file handles of this process, by file identity.
#pragma once

#include <Win32/WinTypes.h>

#include <sys/types.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace mc::win32 {

enum ShareRight : DWORD { kRead = 1, kWrite = 2, kDelete = 4 };

class ShareRegistry {
 public:
  static ShareRegistry& Instance();
  using FileId = std::pair<dev_t, ino_t>;

  // Records an opening with the rights it uses and those it shares; false on a conflict.
  bool Open(const FileId& id, DWORD rights, DWORD share, uint64_t* token);
  void Close(const FileId& id, uint64_t token);
  // True when every open handle of the file allows the rights.
  bool Allows(const FileId& id, DWORD rights);

 private:
  struct Entry {
    uint64_t token;
    DWORD rights;
    DWORD share;
  };
  std::mutex lock_;
  std::map<FileId, std::vector<Entry>> open_;
  uint64_t next_ = 1;
};

// Rights used by a CreateFileW access mask.
DWORD RightsOfAccess(DWORD access);

}  // namespace mc::win32
