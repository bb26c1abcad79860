#include <Mfc/CWinApp.h>
#include <Gdi/QtGuiThread.h>

#include "ThreadState.h"

#include <User/WinHooks.h>
#include <Win32/ModuleApi.h>
#include <Win32/ProcessThreads.h>

#include <atomic>

namespace {
std::atomic<CWinApp*> g_app{nullptr};
std::atomic<HHOOK> g_filter{nullptr};

// The modal loops of the window layer (message boxes, dialog boxes) offer their messages here, on the
// application's thread: registered messages, such as a broadcast quit request, go to PreTranslateMessage
// as the application's own loop would give them; input stays with the modal loop.
LRESULT CALLBACK MessageFilterHook(int code, WPARAM wParam, LPARAM lParam) {
  CWinApp* app = AfxGetApp();
  auto* msg = reinterpret_cast<LPMSG>(lParam);
  if (code >= 0 && app && msg && app->m_nThreadID == ::GetCurrentThreadId() && msg->message >= 0xC000 &&
      msg->message <= 0xFFFF && app->PreTranslateMessage(msg))
    return 1;
  return ::CallNextHookEx(g_filter.load(), code, wParam, lParam);
}
}  // namespace

CWinApp::CWinApp(LPCTSTR appName) {
  if (appName) {
    appName_ = appName;
    m_pszAppName = appName_;
  }
  m_nThreadID = ::GetCurrentThreadId();
  g_app = this;
  // The application's thread (the one that makes the application object): its modal loops offer
  // their messages to ProcessMessageFilter.
  HHOOK none = nullptr;
  HHOOK hook = ::SetWindowsHookExW(WH_MSGFILTER, &MessageFilterHook, nullptr, m_nThreadID);
  if (!g_filter.compare_exchange_strong(none, hook) && hook) ::UnhookWindowsHookEx(hook);
}

CWinApp::~CWinApp() {
  CWinApp* self = this;
  if (g_app.compare_exchange_strong(self, nullptr)) {
    if (HHOOK hook = g_filter.exchange(nullptr)) ::UnhookWindowsHookEx(hook);
  }
}

int CWinApp::ExitInstance() { return m_nExitCode; }

BOOL CWinApp::PumpMessage() {
  MSG msg;
  if (!::GetMessageW(&msg, nullptr, 0, 0)) {
    m_nExitCode = static_cast<int>(msg.wParam);
    return FALSE;
  }
  if (!PreTranslateMessage(&msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return TRUE;
}

BOOL CWinApp::OnIdle(LONG count) {
  (void)count;
  AfxUnlockTempMaps();
  return FALSE;
}

int CWinApp::Run() {
  // Nothing would ever end a loop without a main window.
  if (!m_pMainWnd) AfxPostQuitMessage(0);
  for (;;) {
    MSG peek;
    LONG idle = 0;
    while (!::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idle++)) break;
    }
    do {
      if (!PumpMessage()) return ExitInstance();
    } while (::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE));
  }
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
  CWnd* main = GetMainWnd();
  HWND mainHwnd = main ? main->m_hWnd : nullptr;
  if (CWnd::WalkPreTranslateTree(mainHwnd, msg)) return TRUE;
  // Messages of other top-level windows (modeless dialogs) still reach the main window.
  if (mainHwnd) {
    CWnd* top = msg->hwnd ? CWnd::FromHandle(msg->hwnd)->GetTopLevelParent() : nullptr;
    if (!top || top->m_hWnd != mainHwnd) return main->PreTranslateMessage(msg);
  }
  return FALSE;
}

void CWinApp::SetRegistryKey(LPCTSTR key) {
  registryKey_ = key ? key : L"";
  m_pszRegistryKey = registryKey_;
  m_pszProfileName = m_pszAppName;
}

void CWinApp::EnableHtmlHelp() {
  htmlHelp_ = true;
  int dot = helpPath_.ReverseFind(L'.');
  int slash = helpPath_.ReverseFind(L'/');
  if (dot > slash) helpPath_ = helpPath_.Left(dot);
  helpPath_ += L".CHM";
  m_pszHelpFilePath = helpPath_;
}

HICON CWinApp::LoadIcon(UINT id) const { return LoadIcon(MAKEINTRESOURCEW(id)); }

HICON CWinApp::LoadIcon(LPCTSTR name) const { return ::LoadIconW(AfxFindResourceHandle(name, RT_GROUP_ICON), name); }

HCURSOR CWinApp::LoadCursor(UINT id) const {
  LPCWSTR name = MAKEINTRESOURCEW(id);
  return ::LoadCursorW(AfxFindResourceHandle(name, RT_GROUP_CURSOR), name);
}

void AFXAPI AfxEnableControlContainer() {}

CWinApp* AFXAPI AfxGetApp() { return g_app.load(); }

CWnd* AFXAPI AfxGetMainWnd() {
  CWinApp* app = AfxGetApp();
  if (app && app->m_nThreadID == ::GetCurrentThreadId()) return app->GetMainWnd();
  return nullptr;
}

LPCTSTR AFXAPI AfxGetAppName() {
  CWinApp* app = AfxGetApp();
  return app && app->m_pszAppName ? app->m_pszAppName : L"";
}

void AFXAPI AfxPostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

BOOL AFXAPI AfxWinInit(HINSTANCE instance, HINSTANCE, LPTSTR commandLine, int show) {
  AfxSetInstanceHandle(instance);
  CWinApp* app = AfxGetApp();
  if (!app) return TRUE;
  app->m_hInstance = instance ? instance : AfxGetInstanceHandle();
  app->commandLine_ = commandLine ? commandLine : L"";
  app->m_lpCmdLine = app->commandLine_.GetBuffer();
  app->m_nCmdShow = show;
  app->m_nThreadID = ::GetCurrentThreadId();
  WCHAR path[MAX_PATH * 4];
  DWORD n = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(sizeof(path) / sizeof(path[0])));
  CString full(path, static_cast<int>(n));
  full.Replace(L'\\', L'/');
  CString name = full.Mid(full.ReverseFind(L'/') + 1);
  int dot = name.ReverseFind(L'.');
  if (dot > 0) name = name.Left(dot);
  app->exeName_ = name;
  app->m_pszExeName = app->exeName_;
  if (!app->m_pszAppName) {
    // The title string of the resources (AFX_IDS_APP_TITLE), else the program's name.
    CString title;
    app->appName_ = title.LoadString(AFX_IDS_APP_TITLE) ? title : name;
    app->m_pszAppName = app->appName_;
  }
  int fullDot = full.ReverseFind(L'.');
  // HTML Help chosen in the constructor (EnableHtmlHelp) keeps its extension.
  app->helpPath_ = (fullDot > full.ReverseFind(L'/') ? full.Left(fullDot) : full) + (app->htmlHelp_ ? L".CHM" : L".HLP");
  app->m_pszHelpFilePath = app->helpPath_;
  return TRUE;
}

int AFXAPI AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPTSTR commandLine, int show) {
  CWinApp* app = AfxGetApp();
  // The windowing thread starts before anything paints: Qt takes the first thread that creates one of
  // its objects for its main thread and wakes only that one for the window system's events, so an
  // icon drawn here first would leave the windows deaf to input whenever nothing else wakes them.
  QtGuiThread::Ensure();
  if (!app || !AfxWinInit(instance, previous, commandLine, show)) return -1;
  if (!app->InitApplication()) return app->ExitInstance();
  if (!app->InitInstance()) {
    if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  return app->Run();
}
