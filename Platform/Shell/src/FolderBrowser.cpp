// The folder browser. Its window (hidden: the Qt dialog is what the user sees) exists on the calling
// thread while the callback initialises it, so the callback can set its caption and the folder to open.
#include <Shell/ShlObj.h>

#include <Shell/CommDlg.h>
#include <User/WinUser.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "DialogRunner.h"
#include "ShellText.h"

namespace {

constexpr wchar_t kClassName[] = L"McFolderBrowser";

// Lives on the stack of SHBrowseForFolderW; the window procedure reaches it through GWLP_USERDATA.
struct BrowserState {
  std::wstring folder;      // the folder asked for by the callback
  bool select = false;      // selected inside its parent rather than opened
};

// The value is an item list when isText is zero, else a UTF-8 or wide string as narrow tells. A
// null value or a list that cannot be read gives an empty path.
std::wstring PathOfMessage(WPARAM isText, LPARAM value, bool narrow) {
  if (!value) return L"";
  if (!isText) {
    wchar_t path[MAX_PATH];
    return SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(value), path) ? path : L"";
  }
  if (narrow) return shell::NativePath(shell::FromUtf8(reinterpret_cast<const char*>(value)).c_str());
  return shell::NativePath(reinterpret_cast<LPCWSTR>(value));
}

LRESULT CALLBACK BrowserProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages sent while the window is being created, before the pointer is stored.
  auto* state = reinterpret_cast<BrowserState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case BFFM_SETSELECTIONW:
    case BFFM_SETSELECTIONA:
    case BFFM_SETEXPANDED:
      if (state) {
        std::wstring path = PathOfMessage(wParam, lParam, message == BFFM_SETSELECTIONA);
        while (path.size() > 1 && path.back() == L'/') path.pop_back();
        // A refused path leaves the earlier folder and selection mode as they were.
        if (!shell::IsFolder(path)) return FALSE;
        state->folder = path;
        // Expanding opens the folder itself, selecting shows it inside its parent; the last
        // accepted message decides.
        state->select = message != BFFM_SETEXPANDED;
      }
      return TRUE;
    // Accepted without effect, as the hidden window has no button or status text.
    case BFFM_ENABLEOK:
    case BFFM_SETOKTEXT:
    case BFFM_SETSTATUSTEXTA:
    case BFFM_SETSTATUSTEXTW:
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void RegisterBrowserClass() {
  static std::once_flag once;
  // Callers on several threads may arrive together; the class is registered once and the others
  // wait for it.
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BrowserProc;
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
  });
}

}  // namespace

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info) {
  if (!info) return nullptr;
  RegisterBrowserClass();
  BrowserState state;
  HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, L"Browse For Folder", WS_POPUP | WS_CAPTION, 0, 0,
                                400, 300, info->hwndOwner, nullptr, nullptr, nullptr);
  if (!window) return nullptr;
  // Must come before the callback runs, or its selection messages would find no state to fill.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  if (info->pidlRoot) {
    wchar_t root[MAX_PATH];
    // The root is the starting folder until the callback names another.
    if (SHGetPathFromIDListW(info->pidlRoot, root)) state.folder = root;
  }
  if (info->lpfn) info->lpfn(window, BFFM_INITIALIZED, 0, info->lParam);

  FileDialogRequest request;
  request.kind = FileDialogKind::Folder;
  request.owner = info->hwndOwner;
  wchar_t caption[512];
  // Read after the callback so that a caption it set on the window is used.
  GetWindowTextW(window, caption, 512);
  request.caption = caption;
  request.title = info->lpszTitle ? info->lpszTitle : L"";
  request.flags = info->ulFlags;
  request.initialFolder = state.folder.empty() ? shell::CurrentFolder() : state.folder;
  const bool select = state.select;
  // Caption, folder and selection mode have been copied out, so the window can go before the
  // dialog opens.
  DestroyWindow(window);

  shell::DialogOutcome outcome = shell::RunFileDialog(request, select);
  // A cancel and a failure both give null.
  if (outcome.error || !outcome.answer.accepted || outcome.answer.paths.empty()) return nullptr;
  std::wstring path = shell::NativePath(outcome.answer.paths.front().c_str());
  if (!path.empty() && path[0] != L'/') path = request.initialFolder + L'/' + path;
  // The list belongs to the caller, who frees it with ILFree or the shell's allocator.
  PIDLIST_ABSOLUTE list = ILCreateFromPathW(path.c_str());
  if (list && info->pszDisplayName) {
    std::wstring name = shell::NameOf(path);
    // A path with an empty last name is shown whole.
    if (name.empty()) name = path;
    size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
    std::memcpy(info->pszDisplayName, name.c_str(), n * sizeof(WCHAR));
    info->pszDisplayName[n] = 0;
  }
  return list;
}
