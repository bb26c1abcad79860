/*
 * Turns inotify events into a waitable signal behind the three Win32 change notification calls.
 * Start registers the folder, and its subfolders if asked, before launching the reader thread; Run
 * then filters each batch of events and wakes waiters at most once per batch. Once the thread
 * runs, only it touches the folder map, so the map has no lock, while the signalled flag is
 * written under the dispatcher lock by both Run and Rearm.
 */
#include "ChangeNotification.h"

#include <Win32/FileApi.h>
#include <Win32/WinError.h>

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "Dispatcher.h"
#include "Errno.h"
#include "HandleTable.h"
#include "Utf.h"

namespace mc::win32 {

namespace {

uint32_t MaskOf(DWORD filter) {
  // The kernel mask may be wider than the filter, since creations and moves are requested
  // regardless; Wanted has to test each event again before it counts.
  uint32_t mask = IN_DONT_FOLLOW | IN_EXCL_UNLINK;
  if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))
    mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  if (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY)) mask |= IN_ATTRIB;
  if (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)) mask |= IN_MODIFY | IN_CLOSE_WRITE;
  if (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS) mask |= IN_ACCESS;
  // Folders below are followed as they appear.
  mask |= IN_CREATE | IN_MOVED_TO;
  return mask;
}

// Whether the event is a change the filter asks for.
bool Wanted(const inotify_event& event, DWORD filter) {
  // Names of files and of folders are separate filter bits: with only the folder bit set, creating
  // a plain file arrives as IN_CREATE without IN_ISDIR and is rejected.
  bool folder = (event.mask & IN_ISDIR) != 0;
  if (event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
    return (filter & (folder ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME)) != 0;
  if (event.mask & IN_ATTRIB) return (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY)) != 0;
  if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE))
    return !folder && (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)) != 0;
  if (event.mask & IN_ACCESS) return (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS) != 0;
  return false;
}

}  // namespace

// The order matters: wake the reader, join it, and only then close the descriptors it polls. This
// must not run while the dispatcher lock is held, because the reader may be waiting for that lock
// and the join would never end. After a failed Start there is no thread to join, and descriptors
// still at -1 are skipped.
ChangeNotification::~ChangeNotification() {
  if (stop_[1] >= 0) {
    char byte = 1;
    (void)!write(stop_[1], &byte, 1);
  }
  if (reader_.joinable()) reader_.join();
  if (inotify_ >= 0) close(inotify_);
  for (int fd : stop_)
    if (fd >= 0) close(fd);
}

void ChangeNotification::Watch(const std::string& folder) {
  // The watch is added before the folder is listed, so a subfolder made during the listing is
  // either found there or reported as an event.
  int wd = inotify_add_watch(inotify_, folder.c_str(), MaskOf(filter_));
  if (wd < 0) return;
  folders_[wd] = folder;
  if (!subtree_) return;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> children;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    std::string path = folder + "/" + name;
    // lstat keeps symbolic links to folders out, so a link pointing back up the tree cannot make
    // the recursion endless.
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) children.push_back(path);
  }
  // Closing before the recursion keeps one directory stream open at a time instead of one per
  // level.
  closedir(dir);
  for (const std::string& child : children) Watch(child);
}

bool ChangeNotification::Start(const std::string& folder, bool subtree, DWORD filter) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return FailWithErrno();
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  subtree_ = subtree;
  filter_ = filter;
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0 || pipe(stop_) != 0) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  Watch(folder);
  // Only a failure on the top folder leaves the map empty; subfolders that cannot be watched are
  // passed over.
  if (folders_.empty()) return Fail(ERROR_ACCESS_DENIED);
  reader_ = std::thread([this] { Run(); });
  return true;
}

void ChangeNotification::Run() {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A stop request wins over pending events, which are dropped.
    if (fds[1].revents) return;
    ssize_t n = read(inotify_, buffer, sizeof(buffer));
    if (n <= 0) continue;
    bool changed = false;
    for (ssize_t offset = 0; offset < n;) {
      auto event = reinterpret_cast<const inotify_event*>(buffer + offset);
      // Records vary in length: the fixed header is followed by len bytes of padded name, so a
      // 16-byte header with a 16-byte name advances the offset by 32.
      offset += sizeof(inotify_event) + event->len;
      if (subtree_ && (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len) {
        auto folder = folders_.find(event->wd);
        if (folder != folders_.end()) {
          std::string path = folder->second + "/" + event->name;
          Watch(path);
          // What was made in the new folder before its watch began counts as a change.
          if (DIR* dir = opendir(path.c_str())) {
            while (dirent* entry = readdir(dir)) {
              std::string name = entry->d_name;
              if (name != "." && name != "..") changed = true;
            }
            closedir(dir);
          }
        }
      }
      // The kernel has retired this descriptor, so its path must not be used for later events.
      if (event->mask & IN_IGNORED) folders_.erase(event->wd);
      changed = changed || Wanted(*event, filter_);
    }
    if (changed) {
      std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
      signalled_ = true;
      WakeWaiters();
    }
  }
}

void ChangeNotification::Rearm() {
  std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
  signalled_ = false;
}

}  // namespace mc::win32

using namespace mc::win32;

HANDLE FindFirstChangeNotificationW(LPCWSTR path, BOOL watchSubtree, DWORD filter) {
  if (path == nullptr || path[0] == 0 || filter == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto watch = std::make_shared<ChangeNotification>();
  // Start has already set the error; dropping the last pointer here closes whatever it had opened.
  if (!watch->Start(NativePath(path), watchSubtree != FALSE, filter)) return INVALID_HANDLE_VALUE;
  return HandleTable::Instance().Insert(watch);
}

BOOL FindNextChangeNotification(HANDLE handle) {
  auto watch = HandleTable::Instance().LookupAs<ChangeNotification>(handle, ObjectKind::ChangeNotification);
  if (!watch) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  watch->Rearm();
  return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE handle) {
  auto watch = HandleTable::Instance().LookupAs<ChangeNotification>(handle, ObjectKind::ChangeNotification);
  if (!watch) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The local pointer keeps the object alive through Remove, so the destructor and its join cannot
  // run until the table call has returned.
  HandleTable::Instance().Remove(handle);
  return TRUE;
}
