#include "CApplication.h"

#include <Com/Com.h>
#include <Controls/CommCtrl.h>
#include <GdiPlus/GdiPlus.h>

#include "BrowserMessages.h"
#include "CAppDlg.h"

BOOL CApplication::InitInstance() {
  m_nQuitMessage = ::RegisterWindowMessageW(L"MCQUIT");
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  ::CoInitialize(nullptr);
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
  {
    CAppDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
  }
  Gdiplus::GdiplusShutdown(m_gdiplusToken);
  ::CoUninitialize();
  return FALSE;
}

BOOL CApplication::PreTranslateMessage(MSG* msg) {
  if (m_nQuitMessage && msg->message == m_nQuitMessage) {
    if (m_pMainWnd && ::IsWindow(m_pMainWnd->GetSafeHwnd())) m_pMainWnd->SendMessage(WM_APP_QUIT, 0, 0);
    return TRUE;
  }
  return CWinApp::PreTranslateMessage(msg);
}
