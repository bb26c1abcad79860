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
// Stats a path as the file API shows it: the target's data and attributes, plus
// FILE_ATTRIBUTE_REPARSE_POINT for a symbolic link (a dangling link shows its own data). False when
// nothing is there.
bool StatEntry(const std::string& path, struct stat* st, DWORD* attributes);
// Creation time: birth time where the file system records it, otherwise the change time.
FILETIME CreationTimeOf(int dirFd, const char* path, const struct stat& st);

}  // namespace mc::win32
