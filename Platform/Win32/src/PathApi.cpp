/*
 * Implements the shell path helpers, mostly as pure text work on the caller's buffers; only the
 * two existence checks ask the file system. Functions that lengthen a path assume room for
 * MAX_PATH characters, terminator included. RootLength is the shared base: it tells which leading
 * part must survive when a path is cut and whether a path is absolute. Combining, canonicalizing
 * and relating paths go through SlashPath and CanonicalPath first.
 */
#include <Win32/FileApi.h>
#include <Win32/PathApi.h>
#include <Win32/WinError.h>

#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "Errno.h"
#include "PathText.h"
#include "Utf.h"
#include "Wildcard.h"

using namespace mc::win32;

namespace {

// The tests run left to right, so an empty or one-character string is not read past its
// terminator.
bool HasDrive(LPCWSTR path) { return path[0] && std::iswalpha(path[0]) && path[1] == L':'; }

// Length of the root: "/" -> 1, "C:\" -> 3, "C:" -> 2, relative -> 0.
size_t RootLength(LPCWSTR path) {
  if (IsSeparator(path[0])) return 1;
  if (HasDrive(path)) return IsSeparator(path[2]) ? 3 : 2;
  return 0;
}

// Accepts at most MAX_PATH - 1 characters, leaving room for the terminator, and leaves dest
// untouched on failure.
BOOL Store(LPWSTR dest, const std::wstring& text) {
  if (text.size() >= MAX_PATH) return Fail(ERROR_FILENAME_EXCED_RANGE);
  wmemcpy(dest, text.c_str(), text.size() + 1);
  return TRUE;
}

// Empty parts are dropped, so "/a//b/" gives "a" and "b".
std::vector<std::wstring> Parts(const std::wstring& path) {
  std::vector<std::wstring> parts;
  std::wstring current;
  for (wchar_t c : path) {
    if (IsSeparator(c)) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

}  // namespace

BOOL PathFileExistsW(LPCWSTR path) { return path && *path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

BOOL PathIsDirectoryW(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  return attributes & FILE_ATTRIBUTE_DIRECTORY;
}

// A null or empty path counts as relative, whereas "C:foo" does not, since its drive already forms
// a root of length 2.
BOOL PathIsRelativeW(LPCWSTR path) { return !path || !*path || RootLength(path) == 0; }

BOOL PathIsRootW(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  size_t root = RootLength(path);
  // The path must end right after its root. Length 2 is excluded because "C:" alone names a drive,
  // not its root folder.
  return root > 0 && path[root] == 0 && (root != 2);
}

BOOL PathIsFileSpecW(LPCWSTR path) {
  if (!path) return FALSE;
  for (const WCHAR* p = path; *p; ++p)
    if (IsSeparator(*p) || *p == L':') return FALSE;
  return TRUE;
}

BOOL PathIsUNCW(LPCWSTR path) { return path && path[0] == L'\\' && path[1] == L'\\'; }

// A file with a root of its own replaces dir altogether. The text is joined in a separate string
// before dest is written, so dest may be the same buffer as dir. On failure dest is left empty.
LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file) {
  if (!dest) return nullptr;
  if ((!dir || !*dir) && (!file || !*file)) {
    dest[0] = 0;
    return nullptr;
  }
  std::wstring joined;
  if (!file || !*file) joined = dir;
  else if (!dir || !*dir || RootLength(file) > 0) joined = file;
  else joined = std::wstring(dir) + L"/" + file;
  std::wstring canonical = CanonicalPath(SlashPath(joined.c_str()));
  if (canonical.empty()) canonical = L".";
  if (!Store(dest, canonical)) {
    dest[0] = 0;
    return nullptr;
  }
  return dest;
}

// Leading separators of more are skipped so that "/x" lands below path instead of replacing it; a
// drive path such as "C:x" still replaces it.
BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
  if (!path || !more) return FALSE;
  while (IsSeparator(*more)) ++more;
  // Built in a local buffer, so path keeps its old text when combining fails.
  WCHAR result[MAX_PATH];
  if (!PathCombineW(result, *path ? path : nullptr, *more ? more : nullptr)) {
    // PathCombineW returns null for two empty inputs, but appending nothing to nothing is a
    // success.
    if (!*path && !*more) return TRUE;
    return FALSE;
  }
  return Store(path, result);
}

BOOL PathCanonicalizeW(LPWSTR dest, LPCWSTR path) {
  if (!dest || !path) return Fail(ERROR_INVALID_PARAMETER);
  if (wcslen(path) >= MAX_PATH) return Fail(ERROR_FILENAME_EXCED_RANGE);
  std::wstring canonical = CanonicalPath(SlashPath(path));
  // A path that collapses to nothing becomes "/" if it began at the root; otherwise it stays
  // empty, unlike the "." of PathCombineW.
  if (canonical.empty() && *path) canonical = IsSeparator(path[0]) ? L"/" : L"";
  return Store(dest, canonical);
}

// A separator starts a name only if another character that is not a separator follows, so "/a/b/"
// gives "b/" rather than an empty name.
LPWSTR PathFindFileNameW(LPCWSTR path) {
  if (!path) return nullptr;
  const WCHAR* name = path;
  for (const WCHAR* p = path; *p; ++p)
    if ((IsSeparator(*p) || *p == L':') && p[1] && !IsSeparator(p[1])) name = p + 1;
  return const_cast<LPWSTR>(name);
}

// Separators and spaces discard an earlier dot: "a.tar.gz" gives ".gz", while "dir.x/file" has no
// extension. In that case the result points at the terminator, so callers can write an extension
// there without a special case.
LPWSTR PathFindExtensionW(LPCWSTR path) {
  if (!path) return nullptr;
  const WCHAR* dot = nullptr;
  const WCHAR* p = path;
  for (; *p; ++p) {
    if (IsSeparator(*p) || *p == L' ') dot = nullptr;
    else if (*p == L'.') dot = p;
  }
  return const_cast<LPWSTR>(dot ? dot : p);
}

void PathRemoveExtensionW(LPWSTR path) {
  if (!path) return;
  *PathFindExtensionW(path) = 0;
}

BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR extension) {
  if (!path || !extension) return FALSE;
  LPWSTR ext = PathFindExtensionW(path);
  if (static_cast<size_t>(ext - path) + wcslen(extension) >= MAX_PATH) return FALSE;
  wcscpy(ext, extension);
  return TRUE;
}

BOOL PathAddExtensionW(LPWSTR path, LPCWSTR extension) {
  if (!path) return FALSE;
  // A lone trailing dot also counts as an extension, so "name." is refused.
  if (*PathFindExtensionW(path)) return FALSE;
  const WCHAR* ext = (extension && *extension) ? extension : L".exe";
  if (wcslen(path) + wcslen(ext) >= MAX_PATH) return FALSE;
  wcscat(path, ext);
  return TRUE;
}

// Cuts at the last separator after the root: "/a/b" becomes "/a", and "/a" becomes "/" because the
// root is kept. A plain "name" becomes empty and still returns TRUE.
BOOL PathRemoveFileSpecW(LPWSTR path) {
  if (!path || !*path) return FALSE;
  size_t root = RootLength(path);
  size_t length = wcslen(path);
  size_t cut = std::wstring::npos;
  for (size_t i = root; i < length; ++i)
    if (IsSeparator(path[i])) cut = i;
  if (cut != std::wstring::npos) {
    path[cut] = 0;
    return TRUE;
  }
  if (length == root) return FALSE;  // only a root
  path[root] = 0;
  return TRUE;
}

// Returns the address of the terminator, so the caller can go on writing there, or null when there
// is no room for another character.
LPWSTR PathAddBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  size_t length = wcslen(path);
  if (length && IsSeparator(path[length - 1])) return path + length;
  if (length + 1 >= MAX_PATH) return nullptr;
  path[length] = L'/';
  path[length + 1] = 0;
  return path + length + 1;
}

LPWSTR PathRemoveBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  size_t length = wcslen(path);
  if (length == 0) return path;
  // The separator that belongs to the root stays, so "/" is unchanged.
  if (length > RootLength(path) && IsSeparator(path[length - 1])) {
    path[length - 1] = 0;
    return path + length - 1;
  }
  return path + length - 1;
}

void PathStripPathW(LPWSTR path) {
  if (!path) return;
  LPWSTR name = PathFindFileNameW(path);
  // The name overlaps its destination in the same buffer, hence wmemmove; the extra character is
  // the terminator.
  if (name != path) wmemmove(path, name, wcslen(name) + 1);
}

// A relative path has no root, so it ends up empty and the result is FALSE.
BOOL PathStripToRootW(LPWSTR path) {
  if (!path) return FALSE;
  size_t root = RootLength(path);
  path[root] = 0;
  return root > 0;
}

LPWSTR PathSkipRootW(LPCWSTR path) {
  if (!path) return nullptr;
  size_t root = RootLength(path);
  return root ? const_cast<LPWSTR>(path + root) : nullptr;
}

// Goes up from the starting folder to the last common part, then down to the target. From the
// directory "/a/b/c" to "/a/d" one part is common, which gives "../../d"; equal paths give ".". If
// the start is not a directory, its last part is removed first.
BOOL PathRelativePathToW(LPWSTR out, LPCWSTR from, DWORD fromAttributes, LPCWSTR to, DWORD) {
  if (!out || !from || !to) return FALSE;
  out[0] = 0;
  std::wstring fromPath = from;
  if (!(fromAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    WCHAR folder[MAX_PATH];
    if (!Store(folder, fromPath)) return FALSE;
    PathRemoveFileSpecW(folder);
    fromPath = folder;
  }
  // The two must start from the same root; a network path ("\\\\server\\share", "//server/share") has
  // a root of its own.
  size_t rootFrom = RootLength(fromPath.c_str()), rootTo = RootLength(to);
  if (rootFrom == 0 || rootTo == 0) return FALSE;
  const auto network = [](LPCWSTR path) { return IsSeparator(path[0]) && IsSeparator(path[1]); };
  if (network(fromPath.c_str()) != network(to)) return FALSE;
  // No relative path leads from one drive to another. Drive letters are compared ignoring case,
  // but the parts below must match exactly.
  if (HasDrive(fromPath.c_str()) != HasDrive(to) ||
      (HasDrive(to) && std::towupper(fromPath[0]) != std::towupper(to[0])))
    return FALSE;
  // The two characters of the drive are skipped so that only folder and file names are compared.
  auto fromParts = Parts(CanonicalPath(SlashPath(fromPath.c_str() + (HasDrive(to) ? 2 : 0))));
  auto toParts = Parts(CanonicalPath(SlashPath(to + (HasDrive(to) ? 2 : 0))));
  size_t common = 0;
  while (common < fromParts.size() && common < toParts.size() && fromParts[common] == toParts[common]) ++common;
  std::wstring result;
  for (size_t i = common; i < fromParts.size(); ++i) result += result.empty() ? L".." : L"/..";
  if (result.empty()) result = L".";
  for (size_t i = common; i < toParts.size(); ++i) result += L"/" + toParts[i];
  return Store(out, result);
}

// Tests only the file name against a list separated by semicolons, where one match is enough.
// Spaces around a pattern are trimmed, so "*.txt; *.md" works as two patterns.
BOOL PathMatchSpecW(LPCWSTR file, LPCWSTR spec) {
  if (!file || !spec) return FALSE;
  std::wstring name = PathFindFileNameW(file);
  std::wstring specs = spec;
  size_t start = 0;
  while (start <= specs.size()) {
    size_t end = specs.find(L';', start);
    if (end == std::wstring::npos) end = specs.size();
    std::wstring one = specs.substr(start, end - start);
    while (!one.empty() && one.front() == L' ') one.erase(0, 1);
    while (!one.empty() && one.back() == L' ') one.pop_back();
    if (!one.empty() && MatchesWildcard(one, name)) return TRUE;
    // After the last pattern this lies past the end of the text, which ends the loop.
    start = end + 1;
  }
  return FALSE;
}

BOOL PathQuoteSpacesW(LPWSTR path) {
  if (!path || !wcschr(path, L' ')) return FALSE;
  size_t length = wcslen(path);
  if (length + 2 >= MAX_PATH) return FALSE;
  // The text moves right by one before the quotes are written, as the opening quote would
  // otherwise overwrite its first character.
  wmemmove(path + 1, path, length);
  path[0] = L'"';
  path[length + 1] = L'"';
  path[length + 2] = 0;
  return TRUE;
}

void PathUnquoteSpacesW(LPWSTR path) {
  if (!path) return;
  size_t length = wcslen(path);
  // The length test keeps a single quote character from counting as both the opening and the
  // closing one.
  if (length >= 2 && path[0] == L'"' && path[length - 1] == L'"') {
    wmemmove(path, path + 1, length - 2);
    path[length - 2] = 0;
  }
}
