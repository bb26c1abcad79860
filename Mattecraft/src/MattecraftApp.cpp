/*
 * Brings up GDI+, the common controls and COM, shows the splash window and runs the main dialog
 * modally; the program ends once that dialog returns. Teardown goes in reverse order. While the
 * dialog runs, PreTranslateMessage handles accelerators and the registered quit message before MFC
 * sees them.
 */
#include "MattecraftApp.h"

#include <Com/Com.h>
#include <Controls/CommCtrl.h>
#include <GdiPlus/GdiPlus.h>

#include "MattecraftDlg.h"
#include "Resource.h"
#include "SplashDlg.h"

namespace {
CMattecraftApp theApp;
}  // namespace

CMattecraftApp* GetMattecraftApp() { return &theApp; }

CMattecraftApp::CMattecraftApp() { EnableHtmlHelp(); }

BOOL CMattecraftApp::InitInstance() {
  m_quitMessage = RegisterWindowMessageW(L"MCQUIT");

  ULONG_PTR gdiplusToken = 0;
  ULONG_PTR hookToken = 0;
  // The TRUE suppresses GDI+'s background thread, so its notification hook must be called here and
  // undone before shutdown.
  Gdiplus::GdiplusStartupInput input(nullptr, TRUE, FALSE);
  Gdiplus::GdiplusStartupOutput output{};
  Gdiplus::GdiplusStartup(&gdiplusToken, &input, &output);
  if (output.NotificationHook) output.NotificationHook(&hookToken);

  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  CWinApp::InitInstance();
  AfxEnableControlContainer();
  CoInitialize(nullptr);
  SetRegistryKey(L"Mattecraft Application");

  m_splash = new CSplashDlg;
  if (m_splash->Create(IDD_SPLASH, nullptr)) {
    m_splash->ShowWindow(SW_SHOWNORMAL);
    m_splash->UpdateWindow();  // no message loop runs until the main window is up
  }

  m_accelerators = LoadAcceleratorsW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_ACCELERATORS));

  {
    // The inner scope destroys the dialog, and with it the renderer and settings, while COM and
    // GDI+ are still up.
    CMattecraftDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
  }
  if (m_accelerators) DestroyAcceleratorTable(m_accelerators);
  m_accelerators = nullptr;
  if (m_splash) {
    if (m_splash->GetSafeHwnd()) m_splash->DestroyWindow();
    delete m_splash;
    m_splash = nullptr;
  }
  CoUninitialize();
  if (output.NotificationUnhook) output.NotificationUnhook(hookToken);
  Gdiplus::GdiplusShutdown(gdiplusToken);
  // FALSE makes MFC skip its own message loop; the dialog has already run one.
  return FALSE;
}

BOOL CMattecraftApp::PreTranslateMessage(MSG* msg) {
  CWnd* main = m_pMainWnd;
  if (main && main->GetSafeHwnd()) {
    if (m_accelerators && TranslateAcceleratorW(main->GetSafeHwnd(), m_accelerators, msg)) return TRUE;
    if (m_quitMessage && msg->message == m_quitMessage) {
      main->SendMessage(WM_APP_QUIT, 0, 0);
      return TRUE;
    }
  }
  return CWinApp::PreTranslateMessage(msg);
}
