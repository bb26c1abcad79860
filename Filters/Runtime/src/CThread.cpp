#include <MediaRuntime/CThread.h>

#include <MediaRuntime/CAutoSection.h>
#include <MediaRuntime/RuntimeLog.h>

#include <cwchar>
#include <new>

CThread::CThread(LPCWSTR name, DWORD period, BOOL startAtOnce)
    : m_threadId(0),
      m_running(FALSE),
      m_suspended(FALSE),
      m_ended(FALSE),
      m_stop(FALSE),
      m_name(nullptr),
      m_period(period),
      m_workParam(nullptr),
      m_overrunPause(-1),
      m_stopPasses(kStopPasses),
      m_stopWait(kStopWait),
      m_stopSleep(kStopSleep) {
  if (name) {
    const size_t length = std::wcslen(name);
    m_name = new (std::nothrow) WCHAR[length + 1]();
    if (m_name) std::wmemcpy(m_name, name, length);
  }
  InitializeCriticalSection(&m_stateLock);
  InitializeCriticalSection(&m_workLock);
  CreateWorker();
  if (startAtOnce) Start(TRUE);
}

CThread::~CThread() {
  if (!Stop()) {
    // The worker still uses this object: wait for it rather than free memory under it.
    while (!WaitUntilEnded())
      MC_RUNTIME_LOG_ERROR("CThread::~CThread", "The worker thread still does not end; waiting for it", E_PENDING);
  }
  // A worker that ended by itself may still be on its way out of the routine.
  if (m_hHandle != INVALID_HANDLE_VALUE && m_ended) WaitForSingleObject(m_hHandle, INFINITE);
  CloseOwnHandle();
  delete[] m_name;
  m_name = nullptr;
  DeleteCriticalSection(&m_workLock);
  DeleteCriticalSection(&m_stateLock);
}

BOOL CThread::CreateWorker() {
  m_ended = FALSE;
  m_suspended = TRUE;
  HANDLE thread = CreateThread(nullptr, 0, &CThread::ThreadProc, this, CREATE_SUSPENDED, &m_threadId);
  if (!thread) {
    m_suspended = FALSE;
    m_hHandle = INVALID_HANDLE_VALUE;
    return FALSE;
  }
  m_hHandle = thread;
  return TRUE;
}

BOOL CThread::Start(BOOL run) {
  {
    CAutoSection guard(&m_stateLock);
    m_stop = !run;
  }
  // A worker whose routine returned cannot be resumed: it is replaced by a new thread.
  if (m_hHandle != INVALID_HANDLE_VALUE && m_ended) {
    WaitForSingleObject(m_hHandle, INFINITE);  // only the routine's return is left
    CloseOwnHandle();
  }
  if (m_hHandle == INVALID_HANDLE_VALUE && !CreateWorker()) return FALSE;
  if (m_suspended) {
    m_suspended = FALSE;
    m_running = TRUE;  // before the worker gets going, so that an early Stop sees it
    ResumeThread(m_hHandle);
    return TRUE;
  }
  return FALSE;
}

BOOL CThread::StopFlag() {
  CAutoSection guard(&m_stateLock);
  return m_stop;
}

// Waits in passes for the running flag to clear; FALSE when it is still set after the last pass.
BOOL CThread::WaitUntilEnded() {
  for (int i = 0; i < m_stopPasses && m_running; ++i) {
    WaitForSingleObject(m_hHandle, m_stopWait);
    Sleep(m_stopSleep);
  }
  return !m_running;
}

BOOL CThread::Stop() {
  if (m_hHandle == INVALID_HANDLE_VALUE || m_suspended || !m_running) return TRUE;
  {
    CAutoSection guard(&m_stateLock);
    m_stop = TRUE;
  }
  if (GetCurrentThreadId() == m_threadId) {
    // The worker cannot wait for its own end: it ends after this cycle.
    return FALSE;
  }
  if (!WaitUntilEnded()) {
    MC_RUNTIME_LOG_ERROR("CThread::Stop", "The worker thread did not end in time; it is left to end by itself",
                         E_PENDING);
    return FALSE;
  }
  CloseOwnHandle();
  m_suspended = FALSE;
  return TRUE;
}

BOOL CThread::IsRunning() const { return m_running && !m_suspended && m_hHandle != INVALID_HANDLE_VALUE; }

void CThread::SetStopWaits(int passes, DWORD wait, DWORD sleep) {
  m_stopPasses = passes;
  m_stopWait = wait;
  m_stopSleep = sleep;
}

DWORD WINAPI CThread::ThreadProc(LPVOID param) {
  static_cast<CThread*>(param)->Run();
  return 0;
}

void CThread::Run() {
  m_running = TRUE;
  // Names the thread for debuggers.
  if (m_name) SetThreadDescription(GetCurrentThread(), m_name);
  try {
    OnThreadStart();
    do {
      const DWORD begin = m_period != INFINITE ? GetTickCount() : 0;
      {
        CAutoSection guard(&m_workLock);
        DoWork(m_workParam);
      }
      if (m_period != INFINITE) {
        const DWORD elapsed = GetTickCount() - begin;
        if (elapsed < m_period)
          Sleep(m_period - elapsed);
        else if (const LONG pause = m_overrunPause; pause > 0)
          Sleep(static_cast<DWORD>(pause));
      }
    } while (!StopFlag());
  } catch (...) {
    // An exception ends the loop quietly; the exit notification still runs.
  }
  OnThreadExit();
  if (m_workParam) {
    ReleaseParam(m_workParam);
    m_workParam = nullptr;
  }
  // The running flag goes last: after it the routine touches nothing of this object.
  m_ended = TRUE;
  m_suspended = TRUE;
  m_running = FALSE;
}
