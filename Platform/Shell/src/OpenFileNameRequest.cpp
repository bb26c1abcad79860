/*
 * Translates between the caller's OPENFILENAMEW and the dialog's own request and answer. The
 * constructor checks the structure and either sets error_ or fills request_; Apply later writes an
 * answer back into the structure. Apply relies on the folder, filters and default extension kept
 * in request_, so the object that made the request must also take its answer. Filter indexes count
 * from one in the structure and from zero in the request and answer.
 */
#include "OpenFileNameRequest.h"

#include <Win32/FileApi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "ShellText.h"

namespace {

// "Description\0patterns\0...\0\0" into pairs; a description without patterns ends the list.
std::vector<std::pair<std::wstring, std::wstring>> ParseFilters(LPCWSTR text) {
  std::vector<std::pair<std::wstring, std::wstring>> filters;
  if (!text) return filters;
  while (*text) {
    // Copies up to the next zero, so size + 1 steps over the text and its zero. "Text\0*.txt\0\0"
    // gives one pair.
    std::wstring description = text;
    text += description.size() + 1;
    if (!*text) break;
    std::wstring patterns = text;
    text += patterns.size() + 1;
    filters.emplace_back(description, patterns);
  }
  return filters;
}

// Looks at the name alone, so a dot in a folder's name does not count.
bool HasExtension(const std::wstring& path) { return shell::NameOf(path).find(L'.') != std::wstring::npos; }

// With the extension "txt", "notes" becomes "notes.txt" and "notes.md" stays.
std::wstring WithDefaultExtension(const std::wstring& path, const std::wstring& extension, FileDialogKind kind) {
  if (extension.empty() || HasExtension(path)) return path;
  // An existing file without an extension is opened as named.
  if (kind == FileDialogKind::Open && shell::IsFile(path)) return path;
  return path + L'.' + extension;
}

}  // namespace

OpenFileNameRequest::OpenFileNameRequest(const OPENFILENAMEW& ofn, FileDialogKind kind) {
  // The shorter, older layout is accepted too, because the members it lacks are not used here.
  if (ofn.lStructSize != sizeof(OPENFILENAMEW) && ofn.lStructSize != OPENFILENAME_SIZE_VERSION_400W) {
    error_ = CDERR_STRUCTSIZE;
    return;
  }
  // The buffer carries the proposed name in and the result out, so it is required.
  if (!ofn.lpstrFile || ofn.nMaxFile == 0) {
    error_ = CDERR_INITIALIZATION;
    return;
  }
  request_.kind = kind;
  request_.owner = ofn.hwndOwner;
  request_.flags = ofn.Flags;
  request_.caption = ofn.lpstrTitle && *ofn.lpstrTitle ? ofn.lpstrTitle : (kind == FileDialogKind::Save ? L"Save As" : L"Open");
  request_.filters = ParseFilters(ofn.lpstrFilter);
  // An index of 0 becomes -1 and is raised to 0; 5 with three filters becomes 4 and is lowered to
  // 2.
  if (!request_.filters.empty())
    request_.filterIndex = std::clamp<int>(static_cast<int>(ofn.nFilterIndex) - 1, 0,
                                           static_cast<int>(request_.filters.size()) - 1);
  if (ofn.lpstrDefExt) {
    std::wstring extension = ofn.lpstrDefExt;
    // ".txt" becomes "txt". With nothing but dots the search gives npos, and the whole text is
    // erased.
    extension.erase(0, extension.find_first_not_of(L'.'));
    request_.defaultExtension = extension;
  }
  // The proposed name may carry the folder to open in; else the initial folder; else the current one.
  const size_t proposedLength = std::find(ofn.lpstrFile, ofn.lpstrFile + ofn.nMaxFile, L'\0') - ofn.lpstrFile;
  std::wstring proposed = shell::NativePath(std::wstring(ofn.lpstrFile, proposedLength).c_str());
  std::wstring folder = shell::FolderOf(proposed);
  // With "/home/u" as the current folder, "sub/a.txt" proposes "a.txt" in "/home/u/sub".
  if (!folder.empty() && folder[0] != L'/') folder = shell::CurrentFolder() + L'/' + folder;
  if (!folder.empty() && shell::IsFolder(folder)) {
    request_.initialFolder = folder;
    request_.fileName = shell::NameOf(proposed);
  } else {
    request_.fileName = shell::NameOf(proposed);
    std::wstring initial = shell::NativePath(ofn.lpstrInitialDir);
    request_.initialFolder = shell::IsFolder(initial) ? initial : shell::CurrentFolder();
  }
}

BOOL OpenFileNameRequest::Apply(const FileDialogAnswer& answer, OPENFILENAMEW& ofn, DWORD& error) const {
  error = 0;
  std::vector<std::wstring> paths;
  for (const auto& p : answer.paths) {
    std::wstring path = shell::NativePath(p.c_str());
    if (!path.empty() && path[0] != L'/') path = request_.initialFolder + L'/' + path;
    paths.push_back(WithDefaultExtension(path, request_.defaultExtension, request_.kind));
  }
  // A cancel returns with error 0 and the caller's structure untouched.
  if (!answer.accepted || paths.empty()) return FALSE;

  // One path: the path. Several (multiple selection, explorer style): the folder, then each name.
  std::wstring text;
  WORD offset = 0;
  WORD extension = 0;
  const bool several = (ofn.Flags & OFN_ALLOWMULTISELECT) && paths.size() > 1;
  // "/d/a.txt" and "/d/b.txt" become "/d\0a.txt\0b.txt\0" plus a closing zero, with file offset 3.
  // Only the first path's folder is written, so the files are expected to share it.
  if (several) {
    const std::wstring folder = shell::FolderOf(paths.front());
    text = folder;
    text += L'\0';
    offset = static_cast<WORD>(folder.size() + 1);
    for (const auto& path : paths) {
      text += shell::NameOf(path);
      text += L'\0';
    }
  } else {
    text = paths.front();
    const std::wstring name = shell::NameOf(text);
    offset = static_cast<WORD>(text.size() - name.size());
    size_t dot = name.find_last_of(L'.');
    // For "/d/a.txt" the file offset is 3 and the extension offset 5. Without a dot it points at
    // the closing zero.
    extension = static_cast<WORD>(dot == std::wstring::npos ? text.size() : offset + dot + 1);
  }
  const size_t needed = text.size() + 1;  // with the closing zero (the second one for a list)
  if (needed > ofn.nMaxFile) {
    // The needed size, capped to 16 bits, replaces the first character so that the caller can
    // retry with a larger buffer.
    ofn.lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(needed, 0xFFFF));
    error = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  // Copies by length, as a list has zeros inside it.
  std::memcpy(ofn.lpstrFile, text.c_str(), needed * sizeof(WCHAR));
  ofn.nFileOffset = offset;
  ofn.nFileExtension = extension;
  // A title that does not fit is cut without an error; a multiple selection leaves it unwritten.
  if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0 && !several) {
    std::wstring title = shell::NameOf(paths.front());
    size_t n = std::min<size_t>(title.size(), ofn.nMaxFileTitle - 1);
    std::memcpy(ofn.lpstrFileTitle, title.c_str(), n * sizeof(WCHAR));
    ofn.lpstrFileTitle[n] = 0;
  }
  // An index of -1, meaning no known filter, leaves the caller's value alone.
  if (answer.filterIndex >= 0 && answer.filterIndex < static_cast<int>(request_.filters.size()))
    ofn.nFilterIndex = static_cast<DWORD>(answer.filterIndex + 1);
  // Clears bits that the caller passed in or that an earlier call left.
  ofn.Flags &= ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
  if (!several && !request_.defaultExtension.empty()) {
    const std::wstring name = shell::NameOf(paths.front());
    size_t dot = name.find_last_of(L'.');
    // A name without an extension also counts as different.
    if (dot == std::wstring::npos || name.substr(dot + 1) != request_.defaultExtension)
      ofn.Flags |= OFN_EXTENSIONDIFFERENT;
  }
  // As on Windows, the current folder follows the choice unless the caller keeps it.
  if (!(ofn.Flags & OFN_NOCHANGEDIR)) {
    std::wstring folder = shell::FolderOf(paths.front());
    if (!folder.empty()) SetCurrentDirectoryW(folder.c_str());
  }
  return TRUE;
}
