// Help: the program's help file opened through the shell (when the shell layer is built).
#include <Mfc/CWinApp.h>

#include <Win32/FileApi.h>

#ifdef MC_MFC_WITH_SHELL
#include <Shell/ShellApi.h>
#endif

namespace {
bool OpenHelpFile(HWND owner, LPCWSTR file) {
#ifdef MC_MFC_WITH_SHELL
  return reinterpret_cast<INT_PTR>(::ShellExecuteW(owner, L"open", file, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
#else
  (void)owner;
  (void)file;
  return false;
#endif
}
}  // namespace

void CWinApp::HtmlHelp(DWORD_PTR data, UINT command) {
  (void)data;
  (void)command;
  CWnd* main = AfxGetMainWnd();
  HWND owner = main ? main->GetSafeHwnd() : nullptr;
  LPCWSTR file = m_pszHelpFilePath;
  bool opened = file && *file && ::GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES && OpenHelpFile(owner, file);
  if (!opened) AfxMessageBox(L"Failed to launch help.", MB_OK | MB_ICONEXCLAMATION);
}

void CWnd::HtmlHelp(DWORD_PTR data, UINT command) {
  if (CWinApp* app = AfxGetApp()) app->HtmlHelp(data, command);
}
