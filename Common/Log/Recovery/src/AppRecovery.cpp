/*
 * Registers the program for restart and runs the derived class's Recover on a thread of its own.
 * Three paths lead there: the session messages of the hidden window, the terminate handler and the
 * recovery callback. Each renews the restart command line and its registration before the thread
 * starts, then waits in rounds for the thread or the stop event. They share m_commandLine,
 * m_thread and m_stopEvent, and a non-null m_thread means that a recovery was started and its
 * handle is not yet closed.
 */
#include <Recovery/AppRecovery.h>

#include <Log/GlobalLog.h>
#include <Recovery/AppRecoveryApi.h>
#include <Win32/ProcessThreads.h>
#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include <atomic>

namespace {

// The first constructed instance, whose terminate hook is installed.
std::atomic<CAppRecovery*> g_hooked{nullptr};

// One round of waiting; where a thread must end, running past it is logged and the wait then goes
// on without limit.
const DWORD kStopWaitMs = 3000;

// A null module gives null as well, so callers test just the returned pointer.
template <class F>
F Lookup(HMODULE module, const char* name) {
  return module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
}

// The caller passes its own name because __LINE__ and __FILE__ resolve to this helper.
void LogFailure(const char* function, HRESULT hr) {
  WriteLogFrom(function, __LINE__, __FILE__, LOGTYPE_ERROR, "Restart registration failed", hr);
}

}  // namespace

CAppRecovery::CAppRecovery()
    : m_kernel(nullptr), m_commandLine(nullptr), m_stopEvent(nullptr), m_thread(nullptr), m_previousTerminate(nullptr) {
  CAppRecovery* none = nullptr;
  // Just the instance that finds the slot empty installs the hook; a later one leaves the handler
  // alone and its m_previousTerminate null.
  if (g_hooked.compare_exchange_strong(none, this)) m_previousTerminate = std::set_terminate(&crt_terminate_func);
  // Manual reset matters: WaitRecovery may wake on this event, and its callers then test it again
  // with a zero wait. An auto-reset event would already be consumed by then.
  m_stopEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  m_wnd.reset(new CRecoveryWnd(this));
  // The restart functions live in a module of their own, looked up by name: a step whose function
  // is missing is skipped.
  m_kernel = LoadLibraryW(L"AppRecovery.dll");
  if (m_kernel == nullptr) return;
  if (auto restart = Lookup<PFN_RegisterApplicationRestart>(m_kernel, "RegisterApplicationRestart")) {
    // m_commandLine is still null here, so this first registration carries no arguments;
    // RegisterRestart repeats it once a command line has been asked for.
    HRESULT hr = restart(m_commandLine, RESTART_NO_PATCH | RESTART_NO_REBOOT);
    if (FAILED(hr)) LogFailure("void CAppRecovery::CAppRecovery()", hr);
  }
  if (auto recovery =
          Lookup<PFN_RegisterApplicationRecoveryCallback>(m_kernel, "RegisterApplicationRecoveryCallback")) {
    HRESULT hr = recovery(&ApplicationRecoveryCallbackProc, this, 0, 0);
    if (FAILED(hr)) LogFailure("void CAppRecovery::CAppRecovery()", hr);
  }
}

CAppRecovery::~CAppRecovery() {
  // The hang watchdog must not call into this object once it is gone.
  if (auto unregister =
          Lookup<PFN_UnregisterApplicationRecoveryCallback>(m_kernel, "UnregisterApplicationRecoveryCallback"))
    unregister();
  if (m_thread != nullptr) {
    SetEvent(m_stopEvent);
    if (WaitForSingleObject(m_thread, kStopWaitMs) == WAIT_TIMEOUT) {
      // The work uses this object; it cannot be abandoned.
      MC_LOG(LOGTYPE_ERROR, "Recovery work did not end in time; waiting for it", HRESULT_FROM_WIN32(WAIT_TIMEOUT));
      WaitForSingleObject(m_thread, INFINITE);
    }
    CloseRecovery();
  }
  CAppRecovery* self = this;
  // Puts the earlier handler back if this instance holds the hook; for another instance the
  // exchange fails and nothing changes.
  if (g_hooked.compare_exchange_strong(self, nullptr)) std::set_terminate(m_previousTerminate);
  CloseHandle(m_stopEvent);
  delete[] m_commandLine;
  m_wnd.reset();
}

DWORD WINAPI CAppRecovery::RecoveryThread(LPVOID parameter) {
  CAppRecovery* self = static_cast<CAppRecovery*>(parameter);
  // An exception leaving the thread would end in std::terminate. Swallowed here, it lets the
  // thread end normally, and the waiters see the work as finished.
  try {
    self->Recover(self->m_commandLine);
  } catch (...) {
  }
  return 0;
}

bool CAppRecovery::StartRecovery() {
  // The event is created set and stays set after a stop, so without the reset the first wait would
  // take the new recovery for a stopped one.
  ResetEvent(m_stopEvent);
  m_thread = CreateThread(nullptr, 0, &RecoveryThread, this, 0, nullptr);
  return m_thread != nullptr;
}

bool CAppRecovery::WaitRecovery(DWORD timeout) {
  HANDLE handles[2] = {m_thread, m_stopEvent};
  // False means either a timeout or a stop, so callers look at the stop event to tell them apart.
  // If both handles are signalled, the thread comes first in the array and wins.
  return WaitForMultipleObjects(2, handles, FALSE, timeout) == WAIT_OBJECT_0;
}

void CAppRecovery::CloseRecovery() {
  // Closing the handle does not end the thread; the null afterwards lets crt_terminate_func start
  // a recovery again.
  if (m_thread != nullptr) CloseHandle(m_thread);
  m_thread = nullptr;
}

void CAppRecovery::RegisterRestart(LPCWSTR function) {
  auto restart = Lookup<PFN_RegisterApplicationRestart>(m_kernel, "RegisterApplicationRestart");
  if (restart == nullptr) return;
  HRESULT hr = restart(m_commandLine, 0);
  if (FAILED(hr)) {
    char name[128];
    int n = WideCharToMultiByte(CP_UTF8, 0, function, -1, name, sizeof(name), nullptr, nullptr);
    LogFailure(n > 0 ? name : "CAppRecovery", hr);
  }
}

CAppRecovery::CRecoveryWnd::CRecoveryWnd(CAppRecovery* owner) : CHiddenWindow(L"RecoveryClass", &WndProc, owner) {}

LRESULT CALLBACK CAppRecovery::CRecoveryWnd::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CAppRecovery* self = static_cast<CAppRecovery*>(OwnerOf(hwnd));
  // Computed for every message, but lParam has this meaning just for the two session messages that
  // use it.
  bool closeApp = (static_cast<DWORD>(lParam) & ENDSESSION_CLOSEAPP) != 0;
  bool canRestart = self && Lookup<PFN_RegisterApplicationRestart>(self->m_kernel, "RegisterApplicationRestart");
  if (msg == WM_QUERYENDSESSION) {
    if (!closeApp || !canRestart) return TRUE;
    BOOL answer = self->CanEndSession();
    // The old string is freed and nulled before the call, so an override that stores nothing
    // leaves null and not a dangling pointer.
    delete[] self->m_commandLine;
    self->m_commandLine = nullptr;
    if (self->GetRestartCommandLine(&self->m_commandLine)) {
      self->RegisterRestart(L"CAppRecovery::CRecoveryWnd::WndProc");
    } else {
      // An override may store a string and still return FALSE; it is owned here all the same.
      delete[] self->m_commandLine;
      self->m_commandLine = nullptr;
    }
    return answer;
  }
  if (msg == WM_ENDSESSION && closeApp && self != nullptr) {
    if (wParam) {
      if (self->StartRecovery()) {
        // Blocks inside the message so that the session does not end the process during the work.
        // A timeout starts another round; a set stop event ends the loop.
        while (!self->WaitRecovery(kStopWaitMs))
          if (WaitForSingleObject(self->m_stopEvent, 0) == WAIT_OBJECT_0) break;
        self->CloseRecovery();
      }
    } else {
      // A zero wParam means that the session goes on after all. The thread must have ended before
      // the command line is freed, since Recover was given that pointer.
      if (self->m_thread != nullptr) {
        SetEvent(self->m_stopEvent);
        if (WaitForSingleObject(self->m_thread, kStopWaitMs) == WAIT_TIMEOUT) {
          MC_LOG(LOGTYPE_ERROR, "Recovery work did not end in time; waiting for it", HRESULT_FROM_WIN32(WAIT_TIMEOUT));
          WaitForSingleObject(self->m_thread, INFINITE);
        }
        self->CloseRecovery();
      }
      delete[] self->m_commandLine;
      self->m_commandLine = nullptr;
      self->RegisterRestart(L"CAppRecovery::CRecoveryWnd::WndProc");
      self->OnRecoveryCancelled();
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void CAppRecovery::crt_terminate_func() {
  CAppRecovery* self = g_hooked;
  if (self == nullptr) return;
  self->OnTerminate();
  // A recovery already started may be using the command line, so it is neither replaced nor run a
  // second time.
  if (self->m_thread != nullptr) return;
  delete[] self->m_commandLine;
  self->m_commandLine = nullptr;
  // A refusal here skips the recovery work too, whereas in ApplicationRecoveryCallbackProc it
  // skips just the registration.
  if (!self->GetRestartCommandLine(&self->m_commandLine)) return;
  self->RegisterRestart(L"CAppRecovery::crt_terminate_func");
  if (!self->StartRecovery()) return;
  bool finished = false;
  while (!(finished = self->WaitRecovery(kStopWaitMs)))
    if (WaitForSingleObject(self->m_stopEvent, 0) == WAIT_OBJECT_0) break;
  // A stopped recovery leaves its thread to end with the process.
  if (finished) self->CloseRecovery();
  if (!finished) self->OnRecoveryCancelled();
}

void CAppRecovery::crt_unexpected_func() {
  if (CAppRecovery* self = g_hooked) self->OnUnexpected();
}

DWORD WINAPI CAppRecovery::ApplicationRecoveryCallbackProc(PVOID parameter) {
  CAppRecovery* self = static_cast<CAppRecovery*>(parameter);
  if (self == nullptr || self->m_kernel == nullptr) return 0;
  auto inProgress = Lookup<PFN_ApplicationRecoveryInProgress>(self->m_kernel, "ApplicationRecoveryInProgress");
  auto finishedCall = Lookup<PFN_ApplicationRecoveryFinished>(self->m_kernel, "ApplicationRecoveryFinished");
  if (Lookup<PFN_RegisterApplicationRestart>(self->m_kernel, "RegisterApplicationRestart")) {
    delete[] self->m_commandLine;
    self->m_commandLine = nullptr;
    if (self->GetRestartCommandLine(&self->m_commandLine)) {
      self->RegisterRestart(L"CAppRecovery::ApplicationRecoveryCallbackProc");
    } else {
      delete[] self->m_commandLine;
      self->m_commandLine = nullptr;
    }
  }
  if (inProgress == nullptr || finishedCall == nullptr) return 0;
  BOOL cancelled = FALSE;
  // The first report comes before the thread starts, so a recovery cancelled by then never begins.
  inProgress(&cancelled);
  if (!cancelled && self->StartRecovery()) {
    for (;;) {
      HANDLE handles[2] = {self->m_thread, self->m_stopEvent};
      DWORD result = WaitForMultipleObjects(2, handles, FALSE, kStopWaitMs);
      if (result == WAIT_OBJECT_0) break;
      if (result == WAIT_TIMEOUT) {
        // Each timeout reports progress again: work of 7 s reports at about 0, 3 and 6 s.
        inProgress(&cancelled);
        if (!cancelled) continue;
      }
      // Reached on a cancellation, a set stop event or a failed wait. The thread handle is then
      // kept, so that the destructor can still wait for the thread.
      cancelled = TRUE;
      break;
    }
    if (!cancelled) self->CloseRecovery();
  }
  if (cancelled) self->OnRecoveryCancelled();
  finishedCall(!cancelled);
  return 0;
}

BOOL ExcludeFromErrorReporting() {
  HMODULE wer = LoadLibraryW(L"Wer.dll");
  if (wer == nullptr) return FALSE;
  BOOL done = FALSE;
  if (auto exclude = reinterpret_cast<PFN_WerAddExcludedApplication>(GetProcAddress(wer, "WerAddExcludedApplication"))) {
    WCHAR path[MAX_PATH + 1] = {};
    // The size passed is one less than the zeroed buffer, so a path cut short still ends in a
    // null.
    if (GetModuleFileNameW(nullptr, path, MAX_PATH) > 0) done = SUCCEEDED(exclude(path, FALSE));
  }
  FreeLibrary(wer);
  return done;
}
