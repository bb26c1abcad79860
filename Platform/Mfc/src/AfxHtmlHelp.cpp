// Help: the program's help file opened through the shell.
#include <Mfc/CWinApp.h>

#include <Shell/ShellApi.h>
#include <Win32/FileApi.h>

void CWinApp::HtmlHelp(DWORD_PTR data, UINT command) {
  (void)data;
  (void)command;
  CWnd* main = AfxGetMainWnd();
  HWND owner = main ? main->GetSafeHwnd() : nullptr;
  LPCWSTR file = m_pszHelpFilePath;
  bool opened = file && *file && ::GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES &&
                reinterpret_cast<INT_PTR>(::ShellExecuteW(owner, L"open", file, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
  if (!opened) AfxMessageBox(L"Failed to launch help.", MB_OK | MB_ICONEXCLAMATION);
}

void CWnd::HtmlHelp(DWORD_PTR data, UINT command) {
  if (CWinApp* app = AfxGetApp()) app->HtmlHelp(data, command);
}
