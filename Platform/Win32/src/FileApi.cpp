/*
 * Implements Win32 file calls on POSIX descriptors. CreateFileW turns access, disposition and
 * flags into open flags, registers the open with ShareRegistry and puts a FileObject in the handle
 * table. Calls taking a handle get that object through ResolveFile and work on its descriptor;
 * calls taking a name convert it with NativePath, and deleting, moving and copying ask the
 * registry first. Failures go through the last error, so errno has to be read before another
 * system call can change it.
 */
#include <Win32/FileApi.h>
#include <Win32/WinError.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "Errno.h"
#include "FileObject.h"
#include "FileTimes.h"
#include "HandleTable.h"
#include "Utf.h"

using namespace mc::win32;

namespace {

// Trailing slashes are dropped first: "/a/b/" gives "/a", "/a" gives "/" and "a" gives ".".
std::string ParentOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

// ENOENT tells a missing file from a missing folder on the way.
DWORD MissingError(const std::string& path) {
  struct stat st;
  std::string parent = ParentOf(path);
  // For a missing /a/b/c this is file-not-found if /a/b is a folder, and path-not-found otherwise.
  return (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

BOOL FailPath(const std::string& path) {
  // Saved first, because the stat in MissingError can overwrite errno.
  int error = errno;
  return Fail(error == ENOENT ? MissingError(path) : ErrnoToWin32(error));
}

// The returned shared pointer keeps the object and its descriptor alive during the call, even if
// another thread closes the handle.
std::shared_ptr<FileObject> ResolveFile(HANDLE handle) {
  auto file = HandleTable::Instance().LookupAs<FileObject>(handle, ObjectKind::File);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// Device and inode identify the file itself, so different paths or hard links to it meet in the
// same share entry.
ShareRegistry::FileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

off_t OffsetOf(const OVERLAPPED* overlapped) {
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined. OffsetHigh 1 with
  // Offset 0 gives 4294967296.
  return static_cast<off_t>((static_cast<unsigned long long>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
}

// Runs after the transfer has finished, so the event can be set at once.
void CompleteOverlapped(LPOVERLAPPED overlapped, DWORD transferred) {
  overlapped->Internal = 0;
  overlapped->InternalHigh = transferred;
  if (overlapped->hEvent) SetEvent(overlapped->hEvent);
}

// Syncing the folder makes a new or renamed entry durable; syncing the file alone does not cover
// its name.
bool FsyncFolderOf(const std::string& path) {
  int fd = open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// Copies the bytes, mode and times of an open source into a new file beside the target, then moves it
// into place (atomically; with noReplace an existing target wins and the copy is dropped).
BOOL CopyIntoPlace(int source, const struct stat& sourceStat, const std::string& target, bool noReplace) {
  // Placed beside the target to be on the same filesystem, which link and rename require. mkstemp
  // replaces the six X characters.
  std::string temp = target + ".mc-copy-XXXXXX";
  int out = mkstemp(&temp[0]);
  if (out < 0) return FailPath(target);
  char buffer[1 << 16];
  bool ok = lseek(source, 0, SEEK_SET) == 0;
  while (ok) {
    ssize_t n = read(source, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the end of the source and means success; a negative count is a failure whose errno
      // is picked up after the loop.
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      // A write may take less than asked: if 40000 of 65536 bytes are taken, the next round writes
      // the other 25536.
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
  }
  // Kept now, because the close and unlink calls below may change errno.
  int error = errno;
  if (ok) {
    // mkstemp creates the file for its owner only, so the source's mode has to be applied
    // explicitly.
    fchmod(out, sourceStat.st_mode & 07777);
    struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    // Set after the last write, which would otherwise move the modification time again.
    futimens(out, times);
    // The data is flushed before the move, so the target name is not given to a copy still waiting
    // to be written.
    ok = fsync(out) == 0;
    error = errno;
  }
  close(out);
  if (ok) {
    if (noReplace) {
      // link fails with EEXIST if the target exists, so test and placement are one step. On
      // success the file has two names and the temporary one is removed.
      ok = link(temp.c_str(), target.c_str()) == 0;
      error = errno;
      unlink(temp.c_str());
    } else {
      ok = rename(temp.c_str(), target.c_str()) == 0;
      error = errno;
    }
  }
  if (!ok) {
    unlink(temp.c_str());
    // EEXIST is handled here because ErrnoToWin32 would give ERROR_ALREADY_EXISTS instead.
    return Fail(error == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWin32(error));
  }
  return TRUE;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The dispositions are consecutive numbers, so a range test covers them. Truncating an existing
  // file also demands a write right.
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !(RightsOfAccess(access) & kWrite))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string path = NativePath(name);
  const DWORD rights = RightsOfAccess(access);
  const bool deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;

  struct stat st;
  // Folders are recognised before opening because they need other open flags and have their own
  // rules.
  bool directory = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  int fd = -1;
  bool existed = true;
  if (directory) {
    if (disposition == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
    // A folder opens only with the backup flag and without write rights.
    if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || (rights & kWrite)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else {
    // With neither read nor write rights the descriptor is still opened read-only, as open needs
    // some mode; ReadFile checks the stored rights, not this mode.
    int mode = (rights & kWrite) ? ((rights & kRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
    // Append mode applies only if appending is the sole way of writing asked for; with
    // FILE_WRITE_DATA or GENERIC_WRITE the caller may write at any position.
    if ((access & FILE_APPEND_DATA) && !(access & (FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL))) mode |= O_APPEND;
    mode |= O_CLOEXEC;
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) mode |= O_DSYNC;
    // Used only when the file is created, and narrowed by the umask. A new read-only file can
    // still be written through this descriptor.
    mode_t perms = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    switch (disposition) {
      case CREATE_NEW:
        fd = open(path.c_str(), mode | O_CREAT | O_EXCL, perms);
        existed = false;
        break;
      case CREATE_ALWAYS:
      case OPEN_ALWAYS:
        // Exclusive creation comes first, since its success proves the file is new; EEXIST leads
        // to a plain open. If the file vanishes between the two, ENOENT starts another round. The
        // limit ends the loop for a dangling symlink, which exists for the first call and is
        // missing for the second.
        for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
          fd = open(path.c_str(), mode | O_CREAT | O_EXCL, perms);
          existed = fd < 0 && errno == EEXIST;
          if (existed) fd = open(path.c_str(), mode);
          if (fd >= 0 || errno != ENOENT || !existed) break;
        }
        break;
      default:
        // Opening and truncating existing files must not create one, so O_CREAT is absent;
        // truncation waits until sharing is checked.
        fd = open(path.c_str(), mode);
        break;
    }
  }
  if (fd < 0) {
    int error = errno;
    if (error == EEXIST) SetLastError(ERROR_FILE_EXISTS);
    else if (error == ENOENT) SetLastError(MissingError(path));
    else SetLastError(ErrnoToWin32(error));
    return INVALID_HANDLE_VALUE;
  }
  // Taken from the descriptor, so the identity is that of the file really opened, even if the path
  // has changed since the first stat.
  fstat(fd, &st);
  uint64_t token = 0;
  // Delete-on-close is registered as delete access, so it takes part in the sharing check although
  // the caller did not ask for that right.
  DWORD effective = rights | (deleteOnClose ? static_cast<DWORD>(kDelete) : 0);
  if (!ShareRegistry::Instance().Open(IdOf(st), effective, shareMode, &token)) {
    close(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  // Done after the sharing check rather than with O_TRUNC, so a refused open leaves the contents
  // untouched.
  if (existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
    // CREATE_ALWAYS is accepted without write rights; the descriptor is then read-only and
    // ftruncate would fail, so the path is used.
    int rc = (rights & kWrite) ? ftruncate(fd, 0) : truncate(path.c_str(), 0);
    if (rc != 0) {
      int error = errno;
      // No FileObject owns the registration and descriptor yet, so both are released by hand.
      ShareRegistry::Instance().Close(IdOf(st), token);
      close(fd);
      SetLastError(ErrnoToWin32(error));
      return INVALID_HANDLE_VALUE;
    }
  }
  // From here the object owns the descriptor and share token, and its destructor releases them.
  auto file = std::make_shared<FileObject>(fd, path, IdOf(st), token, rights, deleteOnClose, directory);
  HANDLE handle = HandleTable::Instance().Insert(std::move(file));
  // The last error is set on success too: ERROR_ALREADY_EXISTS tells the caller that an existing
  // file was opened or emptied.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                      : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  auto file = ResolveFile(handle);
  if (!file) return FALSE;
  if (!buffer && toRead) return Fail(ERROR_INVALID_PARAMETER);
  if (file->IsDirectory() || !(file->Rights() & kRead)) return Fail(ERROR_ACCESS_DENIED);
  off_t offset = overlapped ? OffsetOf(overlapped) : -1;
  DWORD total = 0;
  auto* out = static_cast<char*>(buffer);
  while (total < toRead) {
    // With an OVERLAPPED the offset comes from the caller and the file position stays put;
    // otherwise the descriptor's position is used and advanced.
    ssize_t n = overlapped ? pread(file->Fd(), out + total, toRead - total, offset + total)
                           : ::read(file->Fd(), out + total, toRead - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (read) *read = total;
      return FailWithErrno();
    }
    // End of file is success with a smaller count: asking for 4096 bytes of a 100-byte file
    // reports 100.
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (read) *read = total;
  if (overlapped) CompleteOverlapped(overlapped, total);
  return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto file = ResolveFile(handle);
  if (!file) return FALSE;
  if (!buffer && toWrite) return Fail(ERROR_INVALID_PARAMETER);
  if (file->IsDirectory() || !(file->Rights() & kWrite)) return Fail(ERROR_ACCESS_DENIED);
  off_t offset = overlapped ? OffsetOf(overlapped) : -1;
  DWORD total = 0;
  const auto* in = static_cast<const char*>(buffer);
  while (total < toWrite) {
    ssize_t n = overlapped ? pwrite(file->Fd(), in + total, toWrite - total, offset + total)
                           : ::write(file->Fd(), in + total, toWrite - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (written) *written = total;
      // A write of zero bytes sets no errno, so it gets a code of its own.
      return n < 0 ? FailWithErrno() : Fail(ERROR_WRITE_FAULT);
    }
    total += static_cast<DWORD>(n);
  }
  if (written) *written = total;
  if (overlapped) CompleteOverlapped(overlapped, total);
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
  auto file = ResolveFile(handle);
  if (!file) return FALSE;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return Fail(ERROR_INVALID_PARAMETER);
  // The starting point is found first so a negative result gets its own error: base 100 and
  // distance -150 give ERROR_NEGATIVE_SEEK.
  off_t base = whence == SEEK_SET ? 0 : lseek(file->Fd(), 0, whence);
  if (base < 0) return FailWithErrno();
  if (distance.QuadPart < 0 && base + distance.QuadPart < 0) return Fail(ERROR_NEGATIVE_SEEK);
  off_t position = lseek(file->Fd(), base + static_cast<off_t>(distance.QuadPart), SEEK_SET);
  if (position < 0) return FailWithErrno();
  if (newPosition) newPosition->QuadPart = position;
  return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD method) {
  LARGE_INTEGER move, position;
  // The low half is made unsigned so its sign does not spill into the high half: high -1 and low
  // -10 combine to -10. Without a high half, distance is an ordinary signed number.
  move.QuadPart = distanceHigh
                      ? static_cast<LONGLONG>((static_cast<unsigned long long>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                              static_cast<DWORD>(distance))
                      : static_cast<LONGLONG>(distance);
  if (!SetFilePointerEx(handle, move, &position, method)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(position.QuadPart >> 32);
  // A valid low half can equal INVALID_SET_FILE_POINTER, so callers need a cleared last error to
  // tell success from failure.
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(position.QuadPart);
}

BOOL SetEndOfFile(HANDLE handle) {
  auto file = ResolveFile(handle);
  if (!file) return FALSE;
  if (!(file->Rights() & kWrite)) return Fail(ERROR_ACCESS_DENIED);
  // The handle's position becomes the new end: at 10, a 100-byte file is cut to 10 bytes and a
  // 5-byte one grows with zeros.
  off_t position = lseek(file->Fd(), 0, SEEK_CUR);
  if (position < 0 || ftruncate(file->Fd(), position) != 0) return FailWithErrno();
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size) {
  auto file = ResolveFile(handle);
  if (!file) return FALSE;
  struct stat st;
  if (fstat(file->Fd(), &st) != 0) return FailWithErrno();
  if (size) size->QuadPart = st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size.QuadPart >> 32);
  // Cleared because the low half of a real size can equal INVALID_FILE_SIZE.
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size.QuadPart);
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto file = ResolveFile(handle);
  if (!file) return FALSE;
  return fsync(file->Fd()) == 0 ? TRUE : FailWithErrno();
}

BOOL GetFileTime(HANDLE handle, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto file = ResolveFile(handle);
  if (!file) return FALSE;
  struct stat st;
  if (fstat(file->Fd(), &st) != 0) return FailWithErrno();
  if (creation) *creation = CreationTimeOf(file->Fd(), "", st);
  if (lastAccess) *lastAccess = FileTimeFromTimespec(st.st_atim);
  if (lastWrite) *lastWrite = FileTimeFromTimespec(st.st_mtim);
  return TRUE;
}

BOOL SetFileTime(HANDLE handle, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  auto file = ResolveFile(handle);
  if (!file) return FALSE;
  struct timespec times[2];
  // UTIME_OMIT leaves a time unchanged when its pointer is null. The creation time argument is
  // ignored.
  times[0] = lastAccess ? TimespecFromFileTime(*lastAccess) : timespec{0, UTIME_OMIT};
  times[1] = lastWrite ? TimespecFromFileTime(*lastWrite) : timespec{0, UTIME_OMIT};
  return futimens(file->Fd(), times) == 0 ? TRUE : FailWithErrno();
}

DWORD GetFileType(HANDLE handle) {
  auto file = ResolveFile(handle);
  if (!file) return FILE_TYPE_UNKNOWN;
  struct stat st;
  if (fstat(file->Fd(), &st) != 0) return FILE_TYPE_UNKNOWN;
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_DISK;
}

BOOL DeleteFileW(LPCWSTR name) {
  if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND);
  const std::string path = NativePath(name);
  struct stat st;
  // lstat looks at a symlink itself, which is also what unlink removes.
  if (lstat(path.c_str(), &st) != 0) return FailPath(path);
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  // unlink depends on the folder's permissions, not the file's, so read-only files must be refused
  // here.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);  // read-only file
  if (!ShareRegistry::Instance().Allows(IdOf(st), kDelete)) return Fail(ERROR_SHARING_VIOLATION);
  return unlink(path.c_str()) == 0 ? TRUE : FailPath(path);
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  if (!existing || !*existing || !target || !*target) return Fail(ERROR_INVALID_PARAMETER);
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return Fail(ERROR_NOT_SUPPORTED);
  const std::string from = NativePath(existing), to = NativePath(target);
  struct stat src, dst;
  if (lstat(from.c_str(), &src) != 0) return FailPath(from);
  if (!ShareRegistry::Instance().Allows(IdOf(src), kDelete)) return Fail(ERROR_SHARING_VIOLATION);
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  bool targetExists = lstat(to.c_str(), &dst) == 0;
  // Matching device and inode mean the target is the source under another name, so the replacement
  // checks do not apply.
  if (targetExists && !(dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)) {
    if (!replace) return Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(dst.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (!ShareRegistry::Instance().Allows(IdOf(dst), kDelete)) return Fail(ERROR_SHARING_VIOLATION);
  }
  int rc;
  if (replace) {
    rc = rename(from.c_str(), to.c_str());
  } else {
    // The kernel tests for a target and renames in one step, so a file created since the lstat is
    // not overwritten.
    rc = static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1 /* no replace */));
    // Reached where the kernel or filesystem lacks that flag; the target is looked up again before
    // a plain rename.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      if (lstat(to.c_str(), &dst) == 0) return Fail(ERROR_ALREADY_EXISTS);
      rc = rename(from.c_str(), to.c_str());
    }
  }
  // rename cannot cross filesystems, so a regular file is copied and the source removed only once
  // the copy is in place.
  if (rc != 0 && errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(src.st_mode)) {
    int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return FailPath(from);
    BOOL copied = CopyIntoPlace(source, src, to, !replace);
    close(source);
    if (!copied) return FALSE;
    if (unlink(from.c_str()) != 0) return FailPath(from);
    rc = 0;
  }
  if (rc != 0) {
    int error = errno;
    if (error == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    errno = error;
    // The source was found earlier, so the target's path is the one examined for a missing folder.
    return FailPath(to);
  }
  // The result is ignored, as the move has already happened.
  if (flags & MOVEFILE_WRITE_THROUGH) FsyncFolderOf(to);
  return TRUE;
}

// Passing the copy flag lets plain moves cross filesystems.
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) { return MoveFileExW(existing, target, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  if (!existing || !*existing || !target || !*target) return Fail(ERROR_INVALID_PARAMETER);
  const std::string from = NativePath(existing), to = NativePath(target);
  int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return FailPath(from);
  struct stat src, dst;
  fstat(source, &src);
  BOOL result = FALSE;
  if (S_ISDIR(src.st_mode)) {
    Fail(ERROR_ACCESS_DENIED);
  } else if (!ShareRegistry::Instance().Allows(IdOf(src), kRead)) {
    Fail(ERROR_SHARING_VIOLATION);
  } else if (stat(to.c_str(), &dst) == 0) {
    if (failIfExists) Fail(ERROR_FILE_EXISTS);
    else if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) Fail(ERROR_SHARING_VIOLATION);
    else if (S_ISDIR(dst.st_mode) || !(dst.st_mode & S_IWUSR)) Fail(ERROR_ACCESS_DENIED);
    else if (!ShareRegistry::Instance().Allows(IdOf(dst), kWrite)) Fail(ERROR_SHARING_VIOLATION);
    else result = CopyIntoPlace(source, src, to, false);
  } else {
    // No target was seen, but failIfExists is passed on so that one appearing meanwhile is still
    // kept.
    result = CopyIntoPlace(source, src, to, failIfExists != FALSE);
  }
  close(source);
  return result;
}

BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
  if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND);
  const std::string path = NativePath(name);
  if (mkdir(path.c_str(), 0777) == 0) return TRUE;
  // mkdir reports ENOENT for a missing parent, so no further lookup is needed.
  if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
  return FailWithErrno();
}

BOOL RemoveDirectoryW(LPCWSTR name) {
  if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND);
  const std::string path = NativePath(name);
  if (rmdir(path.c_str()) == 0) return TRUE;
  if (errno == ENOTDIR) return Fail(ERROR_DIRECTORY);
  // POSIX lets rmdir report a non-empty folder as EEXIST as well as ENOTEMPTY.
  if (errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
  return FailPath(path);
}

BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND);
  if (level != GetFileExInfoStandard || !info) return Fail(ERROR_INVALID_PARAMETER);
  const std::string path = NativePath(name);
  struct stat st;
  DWORD attributes = 0;
  if (!StatEntry(path, &st, &attributes)) return FailPath(path);
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
  data->dwFileAttributes = attributes;
  data->ftCreationTime = CreationTimeOf(AT_FDCWD, path.c_str(), st);
  data->ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
  data->ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
  // Folders report size 0 instead of the filesystem's own figure.
  unsigned long long size = S_ISDIR(st.st_mode) ? 0 : static_cast<unsigned long long>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(name, GetFileExInfoStandard, &data)) return INVALID_FILE_ATTRIBUTES;
  return data.dwFileAttributes;
}

BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND);
  const std::string path = NativePath(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FailPath(path);
  mode_t mode = st.st_mode & 07777;
  // Only the read-only attribute has an effect. Clearing it restores write permission to the owner
  // alone: 0664 becomes 0444, then 0644.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
  if (mode != (st.st_mode & 07777) && chmod(path.c_str(), mode) != 0) return FailPath(path);
  return TRUE;
}
