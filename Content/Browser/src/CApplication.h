// The browser's application object: "MCQUIT" handling, COM and GDI+ around the main dialog.
#pragma once

#include <Mfc/AfxWin.h>

class CApplication : public CWinApp {
 public:
  BOOL InitInstance() override;
  // "MCQUIT" becomes a synchronous quit request to the main window.
  BOOL PreTranslateMessage(MSG* msg) override;

  UINT m_nQuitMessage = 0;
  // Held while this browser runs; a second start finds it and hands over to this one.
  HANDLE m_hInstanceMutex = nullptr;
  ULONG_PTR m_gdiplusToken = 0;
};
