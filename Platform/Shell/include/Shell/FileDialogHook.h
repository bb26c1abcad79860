// Answers the file and folder dialogs without showing them, for tests: while a hook is set, every
// GetOpenFileNameW, GetSaveFileNameW and SHBrowseForFolderW call asks it instead of the user.
#pragma once

#include <Win32/WinTypes.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

enum class FileDialogKind { Open, Save, Folder };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  HWND owner = nullptr;
  std::wstring caption;        // the window's title
  std::wstring title;          // the folder browser's text above the tree
  std::wstring initialFolder;  // where the dialog opens
  std::wstring fileName;       // proposed name (open and save)
  std::vector<std::pair<std::wstring, std::wstring>> filters;  // description, patterns
  int filterIndex = 0;                                         // 0-based, into filters
  std::wstring defaultExtension;                               // without the dot
  DWORD flags = 0;                                             // OFN_ or BIF_ flags
};

struct FileDialogAnswer {
  bool accepted = false;
  std::vector<std::wstring> paths;  // full paths; several only with OFN_ALLOWMULTISELECT
  int filterIndex = -1;             // 0-based filter chosen; -1 keeps the proposed one
};

using FileDialogHook = std::function<FileDialogAnswer(const FileDialogRequest&)>;

// Sets the hook (empty: the dialogs are shown again); returns the previous one.
FileDialogHook SetFileDialogHook(FileDialogHook hook);
