/*
 * Implements the file search calls as a snapshot. FindFirstFileW splits the pattern into folder
 * and name part, collects every matching entry through FillEntry, sorts wildcard results and puts
 * them in a FindObject behind a handle. FindNextFileW then only steps through that list, so later
 * changes in the folder don't show, and FindClose drops the handle.
 */
#include <Win32/FileApi.h>
#include <Win32/WinError.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>

#include "Errno.h"
#include "FileTimes.h"
#include "FindObject.h"
#include "HandleTable.h"
#include "Utf.h"
#include "Wildcard.h"

using namespace mc::win32;

namespace {

bool FillEntry(const std::string& folder, const std::string& name, WIN32_FIND_DATAW* data) {
  std::wstring wide = Utf8ToWide(name);
  // The name and its terminator must fit cFileName; an entry with a longer name is left out of the
  // results.
  if (wide.size() >= MAX_PATH) return false;
  std::string full = folder + name;
  struct stat st;
  DWORD attributes = 0;
  if (!StatEntry(full, &st, &attributes)) return false;
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = attributes;
  data->ftCreationTime = CreationTimeOf(AT_FDCWD, full.c_str(), st);
  data->ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
  data->ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
  unsigned long long size = S_ISDIR(st.st_mode) ? 0 : static_cast<unsigned long long>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  // The copy stops one short of the array, and the zeroed structure supplies the terminator.
  wcsncpy(data->cFileName, wide.c_str(), MAX_PATH - 1);
  return true;
}

// Orders names by their upper-case letters. The loop ends at the first difference or at a shared
// terminator, where equal names give false, as std::sort requires.
bool NameLess(const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
  for (size_t i = 0;; ++i) {
    wint_t x = std::towupper(a.cFileName[i]), y = std::towupper(b.cFileName[i]);
    if (x != y || x == 0) return x < y;
  }
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (!pattern || !*pattern || !data) {
    SetLastError(!data ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::wstring full = SlashPath(pattern);
  size_t slash = full.find_last_of(L'/');
  std::wstring folderWide = slash == std::wstring::npos ? L"" : full.substr(0, slash + 1);
  std::wstring spec = slash == std::wstring::npos ? full : full.substr(slash + 1);
  std::string folder = WideToUtf8(folderWide);
  // A pattern that ends in a slash, such as "dir/", names nothing to search for.
  if (spec.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }

  std::vector<WIN32_FIND_DATAW> entries;
  // A plain name is looked up directly, without reading the folder.
  if (!HasWildcard(spec)) {
    WIN32_FIND_DATAW entry;
    if (FillEntry(folder, WideToUtf8(spec), &entry)) entries.push_back(entry);
  } else {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
      SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrnoToWin32(errno));
      return INVALID_HANDLE_VALUE;
    }
    while (struct dirent* e = readdir(dir)) {
      std::wstring name = Utf8ToWide(e->d_name, strlen(e->d_name));
      if (!MatchesWildcard(spec, name)) continue;
      WIN32_FIND_DATAW entry;
      // An entry that disappears between readdir and the stat is skipped and doesn't fail the
      // search.
      if (FillEntry(folder, e->d_name, &entry)) entries.push_back(entry);
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), NameLess);
  }
  if (entries.empty()) {
    struct stat st;
    // A second look at the folder tells a missing file from a missing path, since a plain name
    // never opened the folder.
    bool folderExists = folder.empty() || (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    SetLastError(folderExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<FindObject>(std::move(entries));
  // The list isn't empty here, so this always fills data; FindNextFileW continues with the second
  // entry.
  find->Next(data);
  SetLastError(ERROR_SUCCESS);
  return HandleTable::Instance().Insert(std::move(find));
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) {
  auto find = HandleTable::Instance().LookupAs<FindObject>(handle, ObjectKind::Find);
  if (!find) return Fail(ERROR_INVALID_HANDLE);
  if (!data) return Fail(ERROR_INVALID_PARAMETER);
  return find->Next(data) ? TRUE : Fail(ERROR_NO_MORE_FILES);
}

BOOL FindClose(HANDLE handle) {
  auto find = HandleTable::Instance().LookupAs<FindObject>(handle, ObjectKind::Find);
  if (!find) return Fail(ERROR_INVALID_HANDLE);
  // A FindNextFileW running on another thread holds its own reference, so the entries stay alive
  // until it returns.
  HandleTable::Instance().Remove(handle);
  return TRUE;
}
