// Folder and file helpers of the recovery folder. Deletion never follows symbolic links: a link is
// removed as an entry, never entered.
#pragma once

#include <Win32/WinTypes.h>

BOOL CreateDirectoryRecursive(LPCWSTR path);
// Deletes the folder with everything inside; stops with FALSE at the first failure.
BOOL DeleteFolderRecursive(LPCWSTR folder);
// The same, keeping the folder itself.
BOOL DeleteFolderContents(LPCWSTR folder);
BOOL FileExists(LPCWSTR path);
// Copies source to destination (a file, or an existing folder that receives the source's name). FALSE
// when a file cannot be opened or any read or write fails.
BOOL CopyFileTo(LPCWSTR source, LPCWSTR destination);
// Copies source into folder (into the folder of the path target when folder is null); FALSE for an
// empty folder.
BOOL CopyFileToFolder(LPCWSTR target, LPCWSTR source, LPCWSTR folder);
// Whether text is a GUID in braces, as StringFromCLSID writes it.
BOOL IsBraceGuid(LPCWSTR text);
