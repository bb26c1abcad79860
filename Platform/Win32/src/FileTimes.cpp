/*
 * Converts between Windows and POSIX file metadata for the file functions. Times go through a
 * signed 64-bit count of 100-nanosecond units, shifted between the 1601 and 1970 epochs. StatEntry
 * settles whether a link or its target is described and gets the flags from AttributesOfStat,
 * while CreationTimeOf uses the same stat result as its fallback.
 */
#include "FileTimes.h"

#include <Win32/FileApi.h>

#include <fcntl.h>

namespace mc::win32 {

namespace {
constexpr long long kEpochDelta = 116444736000000000LL;
}

FILETIME FileTimeFromTimespec(const struct timespec& ts) {
  long long units = static_cast<long long>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 + kEpochDelta;
  // Times before 1601 have no FILETIME form and become zero.
  if (units < 0) units = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(units);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(units) >> 32);
  return ft;
}

struct timespec TimespecFromFileTime(const FILETIME& ft) {
  long long units = static_cast<long long>((static_cast<unsigned long long>(ft.dwHighDateTime) << 32) |
                                           ft.dwLowDateTime) - kEpochDelta;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(units / 10000000LL);
  ts.tv_nsec = static_cast<long>(units % 10000000LL) * 100;
  // Division rounds toward zero, so times before 1970 leave a negative remainder: -1 unit gives 0
  // s and -100 ns, which becomes -1 s and 999999900 ns.
  if (ts.tv_nsec < 0) {
    ts.tv_nsec += 1000000000L;
    ts.tv_sec -= 1;
  }
  return ts;
}

DWORD AttributesOfStat(const struct stat& st, const std::string& name) {
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  size_t slash = name.find_last_of('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  // The size test keeps "." from counting as hidden, as the last test does for "..".
  if (base.size() > 1 && base[0] == '.' && base != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool StatEntry(const std::string& path, struct stat* st, DWORD* attributes) {
  struct stat own;
  if (lstat(path.c_str(), &own) != 0) return false;
  if (!S_ISLNK(own.st_mode)) {
    *st = own;
    *attributes = AttributesOfStat(own, path);
    return true;
  }
  if (stat(path.c_str(), st) != 0) *st = own;
  DWORD attrs = AttributesOfStat(*st, path);
  if (S_ISLNK(st->st_mode)) attrs &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);  // link permissions mean nothing
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it goes before the link flag is added.
  if (attrs == FILE_ATTRIBUTE_NORMAL) attrs = 0;
  *attributes = attrs | FILE_ATTRIBUTE_REPARSE_POINT;
  return true;
}

FILETIME CreationTimeOf(int dirFd, const char* path, const struct stat& st) {
#ifdef STATX_BTIME
  struct statx sx;
  // statx can succeed without a birth time, so the returned mask is checked too.
  if (statx(dirFd, path, AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    struct timespec ts = {static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
    return FileTimeFromTimespec(ts);
  }
#else
  (void)dirFd;
  (void)path;
#endif
  return FileTimeFromTimespec(st.st_ctim);
}

}  // namespace mc::win32
