// The application object: prepares the process, shows the splash window and runs the main window.
#pragma once

#include <Mfc/AfxWin.h>

class CSplashDlg;

class CMattecraftApp : public CWinApp {
 public:
  CMattecraftApp();
  BOOL InitInstance() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  CSplashDlg* GetSplash() const { return m_splash; }

 private:
  UINT m_quitMessage = 0;
  HACCEL m_accelerators = nullptr;
  CSplashDlg* m_splash = nullptr;
};

CMattecraftApp* GetMattecraftApp();
