/*
 * Runs the browser as a modal dialog, with a named mutex deciding whether this start shows it or
 * only broadcasts an activation request and ends. COM and GDI+ start before the dialog and stop
 * after it. While the dialog is up, PreTranslateMessage turns the registered quit message into a
 * direct call on the main window.
 */
#include "CApplication.h"

#include <Com/Com.h>
#include <Controls/CommCtrl.h>
#include <GdiPlus/GdiPlus.h>

#include "BrowserMessages.h"
#include "CAppDlg.h"

BOOL CApplication::InitInstance() {
  // The browser that owns the mutex is the running one (one that ended without letting go leaves it
  // abandoned, which counts as free).
  m_hInstanceMutex = ::CreateMutexW(nullptr, FALSE, kInstanceMutexName);
  if (m_hInstanceMutex && ::WaitForSingleObject(m_hInstanceMutex, 0) == WAIT_TIMEOUT) {
    ::PostMessageW(HWND_BROADCAST, ::RegisterWindowMessageW(kActivateMessageName), 0, 0);
    ::CloseHandle(m_hInstanceMutex);
    m_hInstanceMutex = nullptr;
    return FALSE;
  }
  m_nQuitMessage = ::RegisterWindowMessageW(L"MCQUIT");
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  ::CoInitialize(nullptr);
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
  {
    // The inner block destroys the dialog before GDI+ shuts down.
    CAppDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
  }
  Gdiplus::GdiplusShutdown(m_gdiplusToken);
  ::CoUninitialize();
  if (m_hInstanceMutex) {
    ::ReleaseMutex(m_hInstanceMutex);
    ::CloseHandle(m_hInstanceMutex);
  }
  m_hInstanceMutex = nullptr;
  // FALSE skips the application's own message loop, since the dialog has already ended.
  return FALSE;
}

BOOL CApplication::PreTranslateMessage(MSG* msg) {
  if (m_nQuitMessage && msg->message == m_nQuitMessage) {
    if (m_pMainWnd && ::IsWindow(m_pMainWnd->GetSafeHwnd())) m_pMainWnd->SendMessage(WM_APP_QUIT, 0, 0);
    return TRUE;
  }
  return CWinApp::PreTranslateMessage(msg);
}
