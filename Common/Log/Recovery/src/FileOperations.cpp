/*
 * Creates, empties, deletes and copies files and folders by path, and checks whether a text is a
 * GUID in braces. The two deleting functions check their argument and share DeleteInside, which
 * calls back into DeleteFolderRecursive for real subfolders, so a tree goes from the leaves up.
 * CopyFileToFolder only works out the folder and leaves the copying to CopyFileTo. Work done
 * before a failure is not undone.
 */
#include <Recovery/FileOperations.h>

#include <Recovery/StringsList.h>
#include <Win32/FileApi.h>
#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include <cwctype>
#include <string>

namespace {

bool EndsWithSeparator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

// A link to a folder also carries the directory bit; the deletions must not enter it.
bool IsSymbolicLink(const std::wstring& path) {
  std::wstring trimmed = path;
  while (trimmed.size() > 1 && EndsWithSeparator(trimmed)) trimmed.pop_back();  // "link/" is the target
  DWORD attributes = GetFileAttributesW(trimmed.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsFolder(LPCWSTR path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

BOOL DeleteInside(LPCWSTR folder) {
  CStringsList folders;
  CStringsList::ListSubfolders(folders, folder);
  for (int i = 0; i < folders.GetCount(); ++i) {
    LPCWSTR sub = folders.GetAt(i);
    // A link is removed by itself with DeleteFileW; its target stays.
    if (IsSymbolicLink(sub)) {
      if (!DeleteFileW(sub)) return FALSE;
    } else if (!DeleteFolderRecursive(sub)) {
      return FALSE;
    }
  }
  CStringsList files;
  CStringsList::ListFiles(files, folder);
  for (int i = 0; i < files.GetCount(); ++i)
    if (!DeleteFileW(files.GetAt(i))) return FALSE;
  return TRUE;
}

}  // namespace

BOOL CreateDirectoryRecursive(LPCWSTR path) {
  if (path == nullptr || path[0] == 0) return FALSE;
  // IsFolder decides the result, so a folder that exists already is a success and a file of that
  // name is not.
  if (CreateDirectoryW(path, nullptr) || IsFolder(path)) return IsFolder(path);
  if (GetLastError() != ERROR_PATH_NOT_FOUND && GetLastError() != ERROR_FILE_NOT_FOUND) return FALSE;
  std::wstring parent = path;
  while (EndsWithSeparator(parent)) parent.pop_back();
  // For "a/b/c/" the trailing slash is gone by now, the cut falls before "c" and the recursion
  // gets "a/b". It ends at a parent that exists, or with FALSE when no separator is left to cut
  // at.
  size_t cut = parent.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut == 0) return FALSE;
  parent.resize(cut);
  if (!CreateDirectoryRecursive(parent.c_str())) return FALSE;
  // The result is not looked at, because another process may have made the folder meanwhile;
  // IsFolder covers both cases.
  CreateDirectoryW(path, nullptr);
  return IsFolder(path);
}

BOOL DeleteFolderRecursive(LPCWSTR folder) {
  if (folder == nullptr || !IsFolder(folder) || IsSymbolicLink(folder)) return FALSE;
  // Works at once for an empty folder; otherwise the content must go before a second try.
  if (RemoveDirectoryW(folder)) return TRUE;
  if (!DeleteInside(folder)) return FALSE;
  return RemoveDirectoryW(folder);
}

BOOL DeleteFolderContents(LPCWSTR folder) {
  if (folder == nullptr || !IsFolder(folder) || IsSymbolicLink(folder)) return FALSE;
  return DeleteInside(folder);
}

// A folder counts as existing too, since only the attributes are asked for.
BOOL FileExists(LPCWSTR path) {
  return path != nullptr && path[0] != 0 && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

BOOL CopyFileTo(LPCWSTR source, LPCWSTR destination) {
  if (source == nullptr || destination == nullptr) return FALSE;
  HANDLE in = CreateFileW(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return FALSE;
  std::wstring target = destination;
  // An existing folder as destination gets the source's own name added: "a/b.txt" into "c" gives
  // "c/b.txt".
  if (IsFolder(destination)) {
    std::wstring name = source;
    size_t cut = name.find_last_of(L"\\/");
    if (cut != std::wstring::npos) name = name.substr(cut + 1);
    if (!EndsWithSeparator(target)) target += L'/';
    target += name;
  }
  HANDLE out = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(in);
    return FALSE;
  }
  BYTE buffer[10240];
  bool ok = true;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(in, buffer, sizeof(buffer), &read, nullptr)) {
      ok = false;
      break;
    }
    DWORD written = 0;
    if (read > 0 && (!WriteFile(out, buffer, read, &written, nullptr) || written != read)) {
      ok = false;
      break;
    }
    // A short read marks the end. A file of exactly 10240 bytes takes a second round, which reads
    // 0 bytes and writes nothing.
    if (read < sizeof(buffer)) break;
  }
  CloseHandle(in);
  if (!CloseHandle(out)) ok = false;
  return ok ? TRUE : FALSE;
}

BOOL CopyFileToFolder(LPCWSTR target, LPCWSTR source, LPCWSTR folder) {
  if (source == nullptr) return FALSE;
  std::wstring dir;
  // A given folder wins over target, of which only the part up to the last separator counts:
  // "x/y.txt" gives "x/".
  if (folder != nullptr) {
    dir = folder;
  } else if (target != nullptr) {
    dir = target;
    size_t cut = dir.find_last_of(L"\\/");
    dir = cut == std::wstring::npos ? std::wstring() : dir.substr(0, cut + 1);
  }
  if (dir.empty()) return FALSE;
  if (!EndsWithSeparator(dir)) dir += L'/';
  return CopyFileTo(source, dir.c_str());
}

BOOL IsBraceGuid(LPCWSTR text) {
  static const char kPattern[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  if (text == nullptr) return FALSE;
  // A shorter text fails at its terminating zero and is not read beyond it; the check after the
  // loop refuses text longer than 38 characters.
  for (size_t i = 0; i < sizeof(kPattern) - 1; ++i) {
    WCHAR c = text[i];
    if (kPattern[i] == 'x') {
      if (!iswxdigit(c) || c > 127) return FALSE;
    } else if (c != static_cast<WCHAR>(kPattern[i])) {
      return FALSE;
    }
  }
  return text[sizeof(kPattern) - 1] == 0;
}
