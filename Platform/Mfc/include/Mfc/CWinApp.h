// The application object: one static instance per program; the program's entry runs AfxWinMain, which
// calls InitInstance and, when that returns TRUE, the message loop (Run).
#pragma once

#include <Mfc/CWnd.h>

#ifndef HH_DISPLAY_TOPIC
#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_FINDER 0x0000
#define HH_DISPLAY_TOC 0x0001
#define HH_HELP_CONTEXT 0x000F
#endif

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;

  // The window whose destruction ends the message loop.
  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPTSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  LPCTSTR m_pszAppName = nullptr;
  LPCTSTR m_pszExeName = nullptr;
  // The program's path with ".HLP", or ".CHM" after EnableHtmlHelp.
  LPCTSTR m_pszHelpFilePath = nullptr;
  LPCTSTR m_pszRegistryKey = nullptr;
  LPCTSTR m_pszProfileName = nullptr;
  DWORD m_nThreadID = 0;

  virtual BOOL InitApplication() { return TRUE; }
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance();
  // Message loop: pre-translation, dispatch, idle work; ends with ExitInstance after WM_QUIT.
  virtual int Run();
  virtual BOOL PumpMessage();
  virtual BOOL OnIdle(LONG count);
  // Offers msg to the window objects from its window up to the main window, then to the main window.
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }

  void SetRegistryKey(LPCTSTR key);
  void EnableHtmlHelp();
  // Opens the help (m_pszHelpFilePath) through the shell. A help path that is a folder of HTML pages
  // opens the topic's page (data names it for HH_DISPLAY_TOPIC, "file::/topic" in the path does too;
  // "index.htm" without one) with the desktop's browser; a file opens with the desktop's viewer for it,
  // at its start. Help, topic or viewer missing: the message "Failed to launch help." with the reason.
  virtual void HtmlHelp(DWORD_PTR data, UINT command = HH_DISPLAY_TOPIC);
  HICON LoadIcon(UINT id) const;
  HICON LoadIcon(LPCTSTR name) const;
  HCURSOR LoadCursor(UINT id) const;
  HCURSOR LoadStandardCursor(LPCTSTR name) const { return ::LoadCursorW(nullptr, name); }
  HICON LoadStandardIcon(LPCTSTR name) const { return ::LoadIconW(nullptr, name); }

  // Exit code of the last WM_QUIT the loop took.
  int m_nExitCode = 0;

 private:
  friend BOOL AFXAPI AfxWinInit(HINSTANCE, HINSTANCE, LPTSTR, int);
  CString appName_, exeName_, helpPath_, registryKey_, commandLine_;
  bool htmlHelp_ = false;
};

CWinApp* AFXAPI AfxGetApp();
// Accepted for programs that call it; dialogs here host no ActiveX controls, so there is nothing to
// enable.
void AFXAPI AfxEnableControlContainer();
// The main window of the application (on its thread; null on other threads).
CWnd* AFXAPI AfxGetMainWnd();
LPCTSTR AFXAPI AfxGetAppName();
void AFXAPI AfxPostQuitMessage(int exitCode);
BOOL AFXAPI AfxWinInit(HINSTANCE instance, HINSTANCE previous, LPTSTR commandLine, int show);
// Initialises the application object, runs InitInstance and then Run (or ExitInstance when
// InitInstance fails); returns the program's exit code.
int AFXAPI AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPTSTR commandLine, int show);

// A message box over the active window (or the main window) with the application's name as caption;
// a type without an icon gets the exclamation mark (OK buttons) or the question mark (Yes/No buttons).
int AFXAPI AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
// The same with the text of a string resource; 0 when there is no such string.
int AFXAPI AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
