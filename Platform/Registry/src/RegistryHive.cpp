/*
 * Keeps one hive file cached as a RegKeyNode tree and in step with a file that other processes may
 * replace. Read and Write both take mutex_ and call Refresh, which compares the file's identity
 * with the cached one and parses again only when they differ. Write also holds a FileLock from
 * before Refresh until after Commit, so the tree it changes is the newest one. Commit writes a
 * temporary file, renames it over the hive and records the new identity, which spares the next
 * Refresh a parse. Clearing loaded_ makes the next call load the file again.
 */
#include "RegistryHive.h"

#include "Registry/Registry.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mc::registry {
namespace {

LONG ErrorFromErrno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    // FileLock stores ETIMEDOUT itself when its deadline passes, so a lock timeout is reported as
    // a lock violation.
    case ETIMEDOUT: return ERROR_LOCK_VIOLATION;
    default: return ERROR_WRITE_FAULT;
  }
}

// mkdir -p with private permissions for the folders it creates.
bool MakeFolders(const std::string& folder) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 passes over a leading slash: "/a/b" gives "/a", then "/a/b", where
    // find returns npos and the loop ends.
    pos = folder.find('/', pos + 1);
    partial = folder.substr(0, pos);
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // mkdir also reports EEXIST for a plain file of that name, so the end result must be checked to
  // be a folder.
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked for, so each round goes on from done.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Exclusive lock on the hive's lock file, held for the life of the object. Writers hold it for one
// read-modify-write; a lock not had within 30 s (a writer stopped while holding it) is given up.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto pause = std::chrono::microseconds(200);
    // LOCK_NB makes flock return at once, which lets the deadline be checked between tries.
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
        error_ = errno == EWOULDBLOCK ? ETIMEDOUT : errno;
        ::close(fd_);
        // With fd_ at -1 Held answers false and the destructor does not close the descriptor a
        // second time.
        fd_ = -1;
        return;
      }
      std::this_thread::sleep_for(pause);
      // The pause doubles from 200 microseconds to 400, 800 and so on up to 6400, then stays at
      // 10000.
      pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  bool Held() const { return fd_ >= 0; }
  int Error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace

bool RegistryHive::Identity::operator==(const Identity& o) const {
  return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtimeSec == o.mtimeSec &&
         mtimeNsec == o.mtimeNsec && ctimeSec == o.ctimeSec && ctimeNsec == o.ctimeNsec;
}

RegistryHive::Identity RegistryHive::IdentityOf(const struct stat& st) {
  Identity id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = static_cast<unsigned long long>(st.st_size);
  id.mtimeSec = st.st_mtim.tv_sec;
  id.mtimeNsec = st.st_mtim.tv_nsec;
  id.ctimeSec = st.st_ctim.tv_sec;
  id.ctimeNsec = st.st_ctim.tv_nsec;
  return id;
}

// The cached version's file stays open: its inode cannot be reused by a later version, so a changed
// file always has another identity.
void RegistryHive::HoldFile(int fd) {
  // Takes ownership of fd; passing -1 only lets go of the file held so far.
  if (heldFd_ >= 0) ::close(heldFd_);
  heldFd_ = fd;
}

RegistryHive& RegistryHive::Get(const std::string& folder, const std::string& name) {
  static auto* mapMutex = new std::mutex();
  static auto* hives = new std::map<std::string, std::unique_ptr<RegistryHive>>();  // lives until exit
  std::lock_guard<std::mutex> lock(*mapMutex);
  // The key is the path as spelled, so callers must spell a folder the same way to share one
  // object.
  auto& slot = (*hives)[folder + "/" + name];
  if (!slot) slot.reset(new RegistryHive(folder, name));
  return *slot;
}

RegistryHive::RegistryHive(std::string folder, std::string name)
    : folder_(std::move(folder)),
      path_(folder_ + "/" + name + ".hive"),
      lockPath_(folder_ + "/" + name + ".lock"),
      tempPattern_(folder_ + "/." + name + ".XXXXXX"),
      root_(std::make_unique<RegKeyNode>()) {}

// The caller must hold mutex_. A damaged or absent file is remembered like a good one, so an
// unchanged file is not parsed again and loadError_ is returned as before.
LONG RegistryHive::Refresh() {
  Identity now;
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0) {
    now = IdentityOf(st);
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return ERROR_CANTREAD;
  }
  if (loaded_ && now == identity_) return loadError_;

  if (!now.exists) {
    HoldFile(-1);
    root_ = std::make_unique<RegKeyNode>();
  } else {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
    // Identity of what was opened: the name may be replaced meanwhile.
    struct stat opened {};
    if (fstat(fd, &opened) == 0) now = IdentityOf(opened);
    std::string text;
    char buffer[65536];
    while (true) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ::close(fd);
        // The tree may be out of date now, so the next call must try the file again.
        loaded_ = false;
        return ERROR_CANTREAD;
      }
      if (n == 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    // The file is held even if parsing fails, because its identity is recorded in that case too.
    HoldFile(fd);
    auto parsed = RegKeyNode::Parse(text);
    if (!parsed) {
      // A damaged hive is neither used nor overwritten.
      root_ = std::make_unique<RegKeyNode>();
      identity_ = now;
      loaded_ = true;
      loadError_ = ERROR_BADDB;
      return loadError_;
    }
    root_ = std::move(parsed);
  }
  identity_ = now;
  loaded_ = true;
  loadError_ = ERROR_SUCCESS;
  return ERROR_SUCCESS;
}

// Temporary files are only made while the lock is held: any found now were left by a writer that died.
void RegistryHive::RemoveAbandonedTemporaries() {
  // Cuts off the folder, its slash and the six X's: name "HKEY_CURRENT_USER" leaves
  // ".HKEY_CURRENT_USER.", so temporaries of other hives do not match.
  const std::string prefix = tempPattern_.substr(folder_.size() + 1, tempPattern_.size() - folder_.size() - 7);
  DIR* dir = opendir(folder_.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
      ::unlink((folder_ + "/" + name).c_str());
  }
  closedir(dir);
}

LONG RegistryHive::Commit() {
  if (!MakeFolders(folder_)) return ErrorFromErrno(errno);
  RemoveAbandonedTemporaries();
  // mkostemp replaces the X's in place, hence the copy. The file lies in the hive's own folder so
  // that rename stays within one file system.
  std::string temp = tempPattern_;
  int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno);
  const std::string text = root_->Serialize();
  // The data must reach the disk before the rename, or a crash could leave the hive's name on an
  // incomplete file.
  if (!WriteAll(fd, text) || fsync(fd) != 0) {
    // close and unlink may change errno, so it is saved first.
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return ErrorFromErrno(err);
  }
  fchmod(fd, 0600);
  ::close(fd);
  if (::rename(temp.c_str(), path_.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return ErrorFromErrno(err);
  }
  // Syncing the folder makes the rename itself durable. A failure here is ignored since the new
  // file is already in place.
  int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  // No other writer runs while the lock is held: the file now named is ours.
  int held = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (held < 0 || fstat(held, &st) != 0) {
    if (held >= 0) ::close(held);
    // The change is committed, but without an identity the cache cannot be matched to it, so the
    // next call reloads.
    loaded_ = false;
    return ERROR_SUCCESS;
  }
  HoldFile(held);
  identity_ = IdentityOf(st);
  loaded_ = true;
  loadError_ = ERROR_SUCCESS;
  return ERROR_SUCCESS;
}

// Needs no file lock: a rename swaps whole files, so an opened hive is one complete version. The
// reader runs with mutex_ held and must not call Read or Write on the same hive, nor keep the
// reference.
LONG RegistryHive::Read(const std::function<LONG(const RegKeyNode&)>& reader) {
  if (folder_.empty()) return ERROR_PATH_NOT_FOUND;
  std::lock_guard<std::mutex> lock(mutex_);
  LONG status = Refresh();
  if (status != ERROR_SUCCESS) return status;
  return reader(*root_);
}

LONG RegistryHive::Write(const std::function<LONG(RegKeyNode&, bool& changed)>& writer) {
  if (folder_.empty()) return ERROR_PATH_NOT_FOUND;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!MakeFolders(folder_)) return ErrorFromErrno(errno);
  // The folder has to exist before the lock file can be created in it, and the lock must be held
  // before Refresh, or another writer's commit could be overwritten.
  FileLock fileLock(lockPath_);
  if (!fileLock.Held()) return ErrorFromErrno(fileLock.Error());
  LONG status = Refresh();
  if (status != ERROR_SUCCESS) return status;
  bool changed = false;
  status = writer(*root_, changed);
  if (changed) {
    // A failed writer may have changed part of the tree: forget it either way.
    LONG commit = status == ERROR_SUCCESS ? Commit() : ERROR_SUCCESS;
    if (status != ERROR_SUCCESS || commit != ERROR_SUCCESS) loaded_ = false;
    if (commit != ERROR_SUCCESS) return commit;
  }
  return status;
}

}  // namespace mc::registry
