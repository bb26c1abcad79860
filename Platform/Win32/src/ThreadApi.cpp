/*
 * Implements the Win32 thread calls as a thin layer over ThreadObject and ThreadSelf. A handle is
 * resolved to its ThreadObject, which does the starting, counting and naming, while calls about
 * the current thread read its ThreadSelf record. Failures of the object are translated here into
 * last errors. Sleeping and yielding go straight to the system.
 */
#include <Win32/ProcessThreads.h>
#include <Win32/WinError.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "HandleTable.h"
#include "ThreadObject.h"
#include "ThreadSelf.h"

using namespace mc::win32;

namespace {

std::shared_ptr<ThreadObject> ResolveThread(HANDLE handle) {
  auto thread = HandleTable::Instance().LookupAs<ThreadObject>(handle, ObjectKind::Thread);
  if (!thread) SetLastError(ERROR_INVALID_HANDLE);
  return thread;
}

bool IsKnownPriority(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
    default:
      return false;
  }
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD id = ThreadSelf::NewThreadId();
  // The object starts with a suspend count of 1, so the Resume below is what launches the thread.
  // It must already be owned by a shared_ptr by then, because launching calls shared_from_this.
  auto thread = std::make_shared<ThreadObject>(id, start, parameter, stackSize);
  // With CREATE_SUSPENDED the thread is not launched until ResumeThread brings the count to zero.
  // If launching fails, the object is dropped and no handle is made.
  if (!(flags & CREATE_SUSPENDED) && thread->Resume() == static_cast<DWORD>(-1)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = id;
  return HandleTable::Instance().Insert(std::move(thread));
}

DWORD ResumeThread(HANDLE handle) {
  auto thread = ResolveThread(handle);
  if (!thread) return static_cast<DWORD>(-1);
  DWORD previous = thread->Resume();
  // For a valid handle, -1 means that the system could not create the thread. A count of 0 is a
  // normal answer for a thread that is already running.
  if (previous == static_cast<DWORD>(-1)) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return previous;
}

DWORD SuspendThread(HANDLE handle) {
  auto thread = ResolveThread(handle);
  if (!thread) return static_cast<DWORD>(-1);
  DWORD previous = thread->Suspend();
  // Only a thread that has not started yet can be suspended. A running one is refused, as there is
  // no way here to stop it from outside.
  if (previous == static_cast<DWORD>(-1)) SetLastError(ERROR_NOT_SUPPORTED);
  return previous;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  auto thread = ResolveThread(handle);
  if (!thread) return FALSE;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return thread->ExitCode(exitCode);
}

DWORD GetThreadId(HANDLE handle) {
  auto thread = ResolveThread(handle);
  return thread ? thread->Id() : 0;
}

BOOL SetThreadPriority(HANDLE handle, int priority) {
  auto thread = ResolveThread(handle);
  if (!thread) return FALSE;
  if (!IsKnownPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The value is only recorded on the object, where GetThreadPriority reads it back.
  thread->SetPriority(priority);
  return TRUE;
}

int GetThreadPriority(HANDLE handle) {
  auto thread = ResolveThread(handle);
  return thread ? thread->Priority() : THREAD_PRIORITY_ERROR_RETURN;
}

HRESULT SetThreadDescription(HANDLE handle, PCWSTR description) {
  if (!description) return E_INVALIDARG;
  auto thread = ResolveThread(handle);
  if (!thread) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
  std::string name;
  // Each character outside ASCII becomes one '?', so the later cut at 15 bytes cannot split a
  // multibyte character.
  for (const WCHAR* p = description; *p; ++p) name.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
  // Linux refuses thread names longer than 15 bytes plus the terminator, hence the cut. Other
  // threads are named through their object, which also covers a thread that has not started.
  if (thread->Id() == GetCurrentThreadId()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  else thread->SetName(name);
  return S_OK;
}

// This is the layer's own id, not the kernel's. A thread made elsewhere gets one the first time it
// asks.
DWORD GetCurrentThreadId() { return ThreadSelf::Get().id; }

HANDLE GetCurrentThread() { return CurrentThreadPseudoHandle(); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE GetCurrentProcess() { return CurrentProcessPseudoHandle(); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == INFINITE) {
    // A handled signal ends pause, so the loop is needed to sleep forever.
    for (;;) pause();
  }
  // For 2500 ms this gives 2 seconds and 500 * 1000000 = 500000000 nanoseconds, which keeps the
  // nanosecond field below one second as nanosleep requires.
  struct timespec request = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // Receives the unslept time when a signal interrupts the sleep. Continuing with it avoids
  // starting the full time again.
  struct timespec remaining;
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
  if (milliseconds == 0) sched_yield();
}

DWORD SleepEx(DWORD milliseconds, BOOL) {
  // The alertable flag is ignored, so the sleep runs its full time and the result is 0.
  Sleep(milliseconds);
  return 0;
}

BOOL SwitchToThread() { return sched_yield() == 0; }
