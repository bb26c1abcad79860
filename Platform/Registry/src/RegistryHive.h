// One hive file shared by every process: reads see the latest committed file, changes are
// read-modify-write under an exclusive lock and replace the file atomically.
#pragma once

#include "RegKeyNode.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct stat;

namespace mc::registry {

class RegistryHive {
 public:
  // The hive kept in <folder>/<name>.hive; one object per file and process. Without a folder every
  // operation answers ERROR_PATH_NOT_FOUND.
  static RegistryHive& Get(const std::string& folder, const std::string& name);

  // Runs the reader on the current tree (an empty one when the file does not exist yet).
  LONG Read(const std::function<LONG(const RegKeyNode&)>& reader);
  // Runs the writer on the newest tree under the file lock; a success with changed set is committed.
  LONG Write(const std::function<LONG(RegKeyNode&, bool& changed)>& writer);

  RegistryHive(const RegistryHive&) = delete;
  RegistryHive& operator=(const RegistryHive&) = delete;

 private:
  RegistryHive(std::string folder, std::string name);
  LONG Refresh();
  LONG Commit();
  void RemoveAbandonedTemporaries();
  void HoldFile(int fd);

  struct Identity {
    unsigned long long dev = 0, ino = 0, size = 0;
    long long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
    bool exists = false;
    bool operator==(const Identity& o) const;
  };
  static Identity IdentityOf(const struct stat& st);

  std::mutex mutex_;
  std::string folder_;
  std::string path_;
  std::string lockPath_;
  std::string tempPattern_;
  std::unique_ptr<RegKeyNode> root_;
  Identity identity_;
  bool loaded_ = false;
  int heldFd_ = -1;
  LONG loadError_ = 0;
};

}  // namespace mc::registry
