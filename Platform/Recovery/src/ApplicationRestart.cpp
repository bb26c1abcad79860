#include <Recovery/AppRecoveryApi.h>

#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include <atomic>
#include <cwchar>
#include <string>

#include "RestartChannel.h"

namespace {

std::atomic<APPLICATION_RECOVERY_CALLBACK> g_callback{nullptr};
std::atomic<PVOID> g_parameter{nullptr};

}  // namespace

extern "C" HRESULT WINAPI RegisterApplicationRestart(PCWSTR commandLine, DWORD flags) {
  std::string text;
  if (commandLine != nullptr) {
    if (wcslen(commandLine) > RESTART_MAX_CMD_LINE) return E_INVALIDARG;
    int n = WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, nullptr, 0, nullptr, nullptr);
    text.resize(n > 0 ? n : 1);
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, &text[0], n, nullptr, nullptr);
    text.resize(n > 0 ? n - 1 : 0);
  }
  if (!EnsureSupervisor()) return E_FAIL;
  InstallCrashHandlers();
  return SendRegistration(flags, text) ? S_OK : E_FAIL;
}

extern "C" HRESULT WINAPI UnregisterApplicationRestart() { return SendUnregistration() ? S_OK : E_FAIL; }

extern "C" HRESULT WINAPI RegisterApplicationRecoveryCallback(APPLICATION_RECOVERY_CALLBACK callback, PVOID parameter,
                                                              DWORD pingInterval, DWORD flags) {
  (void)pingInterval;
  (void)flags;
  if (callback == nullptr) return E_INVALIDARG;
  g_parameter = parameter;
  g_callback = callback;
  return S_OK;
}

extern "C" HRESULT WINAPI ApplicationRecoveryInProgress(BOOL* cancelled) {
  if (cancelled == nullptr) return E_INVALIDARG;
  *cancelled = FALSE;
  return S_OK;
}

extern "C" VOID WINAPI ApplicationRecoveryFinished(BOOL success) { (void)success; }
