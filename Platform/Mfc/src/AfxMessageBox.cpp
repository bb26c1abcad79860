// Message boxes of the framework: owned by the active window of the thread or the main window, with the
// application's name as caption and, when the type names no icon, the icon that goes with its buttons.
#include <Mfc/CWinApp.h>

#include <Win32/ProcessThreads.h>

namespace {
UINT WithDefaultIcon(UINT type) {
  if (type & MB_ICONMASK) return type;
  switch (type & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL: return type | MB_ICONEXCLAMATION;
    case MB_YESNO:
    case MB_YESNOCANCEL: return type | MB_ICONQUESTION;
    default: return type;
  }
}

HWND Owner() {
  HWND active = ::GetActiveWindow();
  if (active && ::GetWindowThreadProcessId(active, nullptr) == ::GetCurrentThreadId()) return active;
  CWnd* main = AfxGetMainWnd();
  return main ? main->GetSafeHwnd() : nullptr;
}
}  // namespace

int AFXAPI AfxMessageBox(LPCTSTR text, UINT type, UINT helpId) {
  (void)helpId;
  return ::MessageBoxW(Owner(), text, AfxGetAppName(), WithDefaultIcon(type));
}

int AFXAPI AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
  CString text;
  if (!text.LoadString(promptId)) return 0;
  return AfxMessageBox(text, type, helpId == static_cast<UINT>(-1) ? promptId : helpId);
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  return ::MessageBoxW(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}
