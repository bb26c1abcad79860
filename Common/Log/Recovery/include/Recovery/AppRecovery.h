// Ties the program into restart after a crash and into the run time's terminate handler. The main
// window derives from it and supplies the recovery work (Recover).
#pragma once

#include <Recovery/HiddenWindow.h>
#include <Win32/ModuleApi.h>

#include <exception>
#include <memory>

class CAppRecovery {
 public:
  CAppRecovery();
  CAppRecovery(const CAppRecovery&) = delete;
  CAppRecovery& operator=(const CAppRecovery&) = delete;

  virtual void OnTerminate() {}
  virtual void OnUnexpected() {}
  // The recovery work, on a thread of its own.
  virtual void Recover(LPCWSTR commandLine) { (void)commandLine; }
  virtual BOOL CanEndSession() { return TRUE; }
  virtual void OnRecoveryCancelled() {}
  // TRUE to be restarted; may store a new[] command line that the object then owns.
  virtual BOOL GetRestartCommandLine(LPWSTR* commandLine) {
    (void)commandLine;
    return TRUE;
  }
  virtual ~CAppRecovery();

  class CRecoveryWnd : public CHiddenWindow {
   public:
    explicit CRecoveryWnd(CAppRecovery* owner);
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  };

  static void crt_terminate_func();
  static void crt_unexpected_func();
  static DWORD WINAPI ApplicationRecoveryCallbackProc(PVOID parameter);

 protected:
  // Starts the recovery thread; false when it cannot start.
  bool StartRecovery();
  // Waits for the recovery thread or the stop event, timeout per round; true when the work ended.
  bool WaitRecovery(DWORD timeout);
  void CloseRecovery();
  void RegisterRestart(LPCWSTR function);

  HMODULE m_kernel;
  std::unique_ptr<CRecoveryWnd> m_wnd;
  LPWSTR m_commandLine;
  HANDLE m_stopEvent;
  HANDLE m_thread;
  std::terminate_handler m_previousTerminate;

 private:
  static DWORD WINAPI RecoveryThread(LPVOID self);
};

// Keeps crashes of this program out of error reporting (no core dump). FALSE when that cannot be done.
BOOL ExcludeFromErrorReporting();

#ifndef WM_QUERYENDSESSION
#define WM_QUERYENDSESSION 0x0011
#define WM_ENDSESSION 0x0016
#endif
#ifndef ENDSESSION_CLOSEAPP
#define ENDSESSION_CLOSEAPP 0x00000001
#endif
