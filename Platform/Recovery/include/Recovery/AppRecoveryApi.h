// Application restart and recovery (module "AppRecovery.dll") and error-reporting exclusion
// (module "Wer.dll"). The types of the functions, for lookup with GetProcAddress.
//
// Restart: the first registration starts mc_restart_supervisor (found beside the module), which
// watches the program through a pipe. When the program dies of a fatal signal (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT, including the abort after std::terminate), the signal handler writes one
// byte to the pipe and nothing else; the supervisor then starts the program again with the
// registered command line, provided the run lasted at least $MC_RESTART_MIN_SECONDS (default 60)
// and RESTART_NO_CRASH was not given. A normal exit, or a kill with SIGKILL, is no crash: no restart.
//
// Recovery callbacks never run from a signal handler; the program records what a crash must leave
// behind before it can happen. They run when the program hangs: the thread that registered the callback
// is watched from then on, and when one of its windows stops answering its messages (the program's
// IsHungAppWindow, exported by programs that link the window layer: 5 s, or $MC_HUNG_APP_TIMEOUT ms),
// the callback runs on the watchdog's thread, once per hang. The hung program is not ended.
#pragma once

#include <Win32/WinTypes.h>

#define RESTART_NO_CRASH 1
#define RESTART_NO_HANG 2
#define RESTART_NO_PATCH 4
#define RESTART_NO_REBOOT 8
#define RESTART_MAX_CMD_LINE 1024

typedef DWORD(WINAPI* APPLICATION_RECOVERY_CALLBACK)(PVOID parameter);

typedef HRESULT(WINAPI* PFN_RegisterApplicationRestart)(PCWSTR commandLine, DWORD flags);
typedef HRESULT(WINAPI* PFN_UnregisterApplicationRestart)();
typedef HRESULT(WINAPI* PFN_RegisterApplicationRecoveryCallback)(APPLICATION_RECOVERY_CALLBACK callback,
                                                                 PVOID parameter, DWORD pingInterval, DWORD flags);
typedef HRESULT(WINAPI* PFN_UnregisterApplicationRecoveryCallback)();
typedef HRESULT(WINAPI* PFN_ApplicationRecoveryInProgress)(BOOL* cancelled);
typedef VOID(WINAPI* PFN_ApplicationRecoveryFinished)(BOOL success);
typedef HRESULT(WINAPI* PFN_WerAddExcludedApplication)(PCWSTR exeName, BOOL allUsers);

extern "C" {
// E_INVALIDARG for a command line longer than RESTART_MAX_CMD_LINE; E_FAIL when the supervisor
// cannot be started.
HRESULT WINAPI RegisterApplicationRestart(PCWSTR commandLine, DWORD flags);
HRESULT WINAPI UnregisterApplicationRestart();
HRESULT WINAPI RegisterApplicationRecoveryCallback(APPLICATION_RECOVERY_CALLBACK callback, PVOID parameter,
                                                   DWORD pingInterval, DWORD flags);
HRESULT WINAPI UnregisterApplicationRecoveryCallback();
// Never cancelled here.
HRESULT WINAPI ApplicationRecoveryInProgress(BOOL* cancelled);
VOID WINAPI ApplicationRecoveryFinished(BOOL success);
// For the program itself: no core dump is written when it crashes. E_INVALIDARG for another file.
HRESULT WINAPI WerAddExcludedApplication(PCWSTR exeName, BOOL allUsers);
}
