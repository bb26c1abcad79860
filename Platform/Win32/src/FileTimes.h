// FILETIME <-> struct timespec, and the attributes of a stat result.
#pragma once

#include <Win32/WinTypes.h>

#include <sys/stat.h>
#include <time.h>

#include <string>

namespace mc::win32 {

FILETIME FileTimeFromTimespec(const struct timespec& ts);
struct timespec TimespecFromFileTime(const FILETIME& ft);
// Directory, read-only (no write permission for the owner) and hidden (name starts with '.').
DWORD AttributesOfStat(const struct stat& st, const std::string& name);
// Creation time: birth time where the file system records it, otherwise the change time.
FILETIME CreationTimeOf(int dirFd, const char* path, const struct stat& st);

}  // namespace mc::win32
