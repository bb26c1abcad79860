// Path string functions of the shell's light API. Both '/' and '\\' separate parts; the functions that
// build paths (append, combine, canonicalise, relative paths) write '/'. Buffers are MAX_PATH characters
// unless a size is given.
#pragma once

#include "WinTypes.h"

extern "C" {
BOOL PathFileExistsW(LPCWSTR path);
// FILE_ATTRIBUTE_DIRECTORY when the path is a folder, otherwise FALSE.
BOOL PathIsDirectoryW(LPCWSTR path);
// True unless the path starts with a separator (or a drive such as "C:").
BOOL PathIsRelativeW(LPCWSTR path);
BOOL PathIsRootW(LPCWSTR path);
BOOL PathIsFileSpecW(LPCWSTR path);
BOOL PathIsUNCW(LPCWSTR path);

// Appends more with one separator between and canonicalises; a leading separator of more is dropped.
BOOL PathAppendW(LPWSTR path, LPCWSTR more);
// dir and file joined and canonicalised into dest; an absolute file stands alone. Null on failure.
LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file);
BOOL PathCanonicalizeW(LPWSTR dest, LPCWSTR path);
// Removes the last part and the separator before it ("/a/b.txt" -> "/a", "/b.txt" -> "/").
BOOL PathRemoveFileSpecW(LPWSTR path);
LPWSTR PathFindFileNameW(LPCWSTR path);
// The last '.' of the file name, or the terminating zero when the name has none.
LPWSTR PathFindExtensionW(LPCWSTR path);
BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR extension);
void PathRemoveExtensionW(LPWSTR path);
// Adds the extension only when the name has none.
BOOL PathAddExtensionW(LPWSTR path, LPCWSTR extension);
// Adds a '/' unless the path ends with a separator; returns the terminating zero, null when it would not fit.
LPWSTR PathAddBackslashW(LPWSTR path);
// Removes one trailing separator (not the root); returns the position of the last character.
LPWSTR PathRemoveBackslashW(LPWSTR path);
void PathStripPathW(LPWSTR path);
BOOL PathStripToRootW(LPWSTR path);
LPWSTR PathSkipRootW(LPCWSTR path);
// The way from one path to another ("./b/c.txt", "../x"); the from path's file part is dropped unless
// fromAttributes has FILE_ATTRIBUTE_DIRECTORY. FALSE when the two share no root.
BOOL PathRelativePathToW(LPWSTR out, LPCWSTR from, DWORD fromAttributes, LPCWSTR to, DWORD toAttributes);
// Wildcard match of the file name against a spec or a ';'-separated list of specs.
BOOL PathMatchSpecW(LPCWSTR file, LPCWSTR spec);
BOOL PathQuoteSpacesW(LPWSTR path);
void PathUnquoteSpacesW(LPWSTR path);
}

#define PathFileExists PathFileExistsW
#define PathIsDirectory PathIsDirectoryW
#define PathIsRelative PathIsRelativeW
#define PathAppend PathAppendW
#define PathCombine PathCombineW
#define PathCanonicalize PathCanonicalizeW
#define PathRemoveFileSpec PathRemoveFileSpecW
#define PathFindFileName PathFindFileNameW
#define PathFindExtension PathFindExtensionW
#define PathRenameExtension PathRenameExtensionW
#define PathRemoveExtension PathRemoveExtensionW
#define PathAddBackslash PathAddBackslashW
#define PathRemoveBackslash PathRemoveBackslashW
#define PathStripPath PathStripPathW
#define PathRelativePathTo PathRelativePathToW
#define PathMatchSpec PathMatchSpecW
