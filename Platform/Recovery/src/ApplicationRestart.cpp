/*
 * Turns the exported restart and recovery calls into two separate mechanisms. Restart calls
 * convert the command line to UTF-8 and pass it to the supervisor pipe in RestartChannel. Recovery
 * calls store a callback and its parameter in two globals, and a thread started by the first
 * successful Watch polls the registering thread's windows and makes the call. g_calling guards the
 * stored pair and the call itself, while the watchdog's own lock_ guards the watched thread id and
 * the stop flag.
 */
#include <Recovery/AppRecoveryApi.h>

#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <mutex>
#include <string>
#include <thread>

#include "RestartChannel.h"

namespace {

std::atomic<APPLICATION_RECOVERY_CALLBACK> g_callback{nullptr};
std::atomic<PVOID> g_parameter{nullptr};
// Held while the watchdog calls the callback: unregistering waits for a call under way.
std::mutex g_calling;

// Watches the thread that registered the recovery callback: when its windows stop answering (the
// program's IsHungAppWindow), the callback runs on the watchdog's thread, once per hang.
class HangWatchdog {
 public:
  typedef BOOL(WINAPI* EnumProc)(HWND, LPARAM);
  typedef BOOL(WINAPI* EnumThreadWindowsProc)(DWORD, EnumProc, LPARAM);
  typedef BOOL(WINAPI* IsHungProc)(HWND);
  typedef DWORD(WINAPI* ThreadIdProc)();

  ~HangWatchdog() { Stop(); }

  // The windows of the registering thread are watched from now on; false when the program offers no
  // windows to watch.
  bool Watch() {
    // The window functions are looked up in the running program, not linked, so the module also
    // loads into programs without the window layer.
    auto threadId = reinterpret_cast<ThreadIdProc>(dlsym(RTLD_DEFAULT, "GetCurrentThreadId"));
    enumWindows_ = reinterpret_cast<EnumThreadWindowsProc>(dlsym(RTLD_DEFAULT, "EnumThreadWindows"));
    isHung_ = reinterpret_cast<IsHungProc>(dlsym(RTLD_DEFAULT, "IsHungAppWindow"));
    if (!threadId || !enumWindows_ || !isHung_) return false;
    std::lock_guard<std::mutex> guard(lock_);
    watched_ = threadId();
    // A later registration only changes watched_; the one polling thread goes on and sees the new
    // id at its next round.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
      changed_.notify_all();
    }
    // Joined after lock_ is released, since Run needs that lock to return from its wait.
    if (thread_.joinable()) thread_.join();
  }

 private:
  static BOOL WINAPI AnyHung(HWND hwnd, LPARAM self) {
    auto* me = reinterpret_cast<HangWatchdog*>(self);
    // TRUE goes on to the next window; FALSE below ends the enumeration, because one hung window
    // is enough.
    if (!me->isHung_(hwnd)) return TRUE;
    me->hung_ = true;
    return FALSE;
  }
  void Run() {
    bool reported = false;
    std::unique_lock<std::mutex> guard(lock_);
    // The wait returns the value of stop_, so each 200 ms timeout runs one poll and Stop ends the
    // loop without waiting for the timeout.
    while (!changed_.wait_for(guard, std::chrono::milliseconds(200), [this] { return stop_; })) {
      const DWORD thread = watched_;
      // Released during the poll and the callback, so that a slow callback does not block a new
      // registration.
      guard.unlock();
      hung_ = false;
      enumWindows_(thread, &AnyHung, reinterpret_cast<LPARAM>(this));
      if (!hung_) {
        reported = false;
      } else if (!reported) {
        // Set even when no callback is registered, so a callback registered in the middle of a
        // hang waits for the next one. A poll that finds no hung window clears it.
        reported = true;
        std::lock_guard<std::mutex> calling(g_calling);
        APPLICATION_RECOVERY_CALLBACK callback = g_callback;
        if (callback) callback(g_parameter);
      }
      guard.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::thread thread_;
  bool stop_ = false;
  DWORD watched_ = 0;
  std::atomic<bool> hung_{false};
  EnumThreadWindowsProc enumWindows_ = nullptr;
  IsHungProc isHung_ = nullptr;
};

HangWatchdog& Watchdog() {
  // Created at the first registration; its destructor stops and joins the thread.
  static HangWatchdog watchdog;
  return watchdog;
}

}  // namespace

extern "C" HRESULT WINAPI RegisterApplicationRestart(PCWSTR commandLine, DWORD flags) {
  std::string text;
  if (commandLine != nullptr) {
    if (wcslen(commandLine) > RESTART_MAX_CMD_LINE) return E_INVALIDARG;
    // The length -1 makes the count include the terminator: "ab" gives n = 3, and the last resize
    // cuts text to 2. A null command line or a failed conversion registers an empty one.
    int n = WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, nullptr, 0, nullptr, nullptr);
    text.resize(n > 0 ? n : 1);
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, &text[0], n, nullptr, nullptr);
    text.resize(n > 0 ? n - 1 : 0);
  }
  // The supervisor comes first because the registration needs its pipe.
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
  {
    std::lock_guard<std::mutex> calling(g_calling);
    g_parameter = parameter;
    g_callback = callback;
  }
  Watchdog().Watch();
  return S_OK;
}

extern "C" HRESULT WINAPI UnregisterApplicationRecoveryCallback() {
  std::lock_guard<std::mutex> calling(g_calling);
  // The watchdog thread keeps polling and finds a null callback from now on.
  g_callback = nullptr;
  g_parameter = nullptr;
  return S_OK;
}

extern "C" HRESULT WINAPI ApplicationRecoveryInProgress(BOOL* cancelled) {
  if (cancelled == nullptr) return E_INVALIDARG;
  *cancelled = FALSE;
  return S_OK;
}

extern "C" VOID WINAPI ApplicationRecoveryFinished(BOOL success) { (void)success; }
