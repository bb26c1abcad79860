// A named periodic worker thread. Each cycle calls DoWork under the work lock, then sleeps the rest of
// the period (or the overrun pause after a cycle that used the whole period). Stopping is cooperative:
// the worker ends after the cycle it is in; a worker that does not end in time is logged, never killed.
#pragma once

#include <atomic>

#include "CHandleBase.h"

class CThread : public CHandleBase {
 public:
  // period: milliseconds per cycle, INFINITE for no pacing.
  CThread(LPCWSTR name, DWORD period, BOOL startAtOnce);
  ~CThread() override;

  // run FALSE lets the worker run exactly one cycle. FALSE when the worker already runs or no thread could be made.
  virtual BOOL Start(BOOL run);
  // TRUE when the worker ended (or there was nothing to stop); FALSE when it did not end within the wait.
  virtual BOOL Stop();
  BOOL IsRunning() const;

  // Sleep after a cycle that used its whole period; 0 or less sleeps nothing.
  void SetOverrunPause(LONG milliseconds) { m_overrunPause = milliseconds; }
  void SetWorkParam(LPVOID param) { m_workParam = param; }
  DWORD GetPeriod() const { return m_period; }
  LPCWSTR GetName() const { return m_name; }
  // Held for the whole of every cycle; an owner that takes it keeps the next cycle from starting.
  CRITICAL_SECTION* GetWorkLock() { return &m_workLock; }

  // Number of waits of Stop and their lengths: at most kStopPasses x (kStopWait + kStopSleep) ms.
  static const int kStopPasses = 100;
  static const DWORD kStopWait = 300;
  static const DWORD kStopSleep = 50;

 protected:
  virtual void OnThreadStart() {}
  virtual void OnThreadExit() {}
  virtual void DoWork(LPVOID /*param*/) {}
  virtual void ReleaseParam(LPVOID /*param*/) {}

  // The waits of Stop; a test may shorten them.
  void SetStopWaits(int passes, DWORD wait, DWORD sleep);

 private:
  static DWORD WINAPI ThreadProc(LPVOID param);
  void Run();
  BOOL CreateWorker();
  BOOL StopFlag();
  BOOL WaitUntilEnded();

  DWORD m_threadId;
  std::atomic<BOOL> m_running;
  std::atomic<BOOL> m_suspended;
  std::atomic<BOOL> m_ended;  // the routine returned: a new thread is needed to run again
  BOOL m_stop;
  LPWSTR m_name;
  DWORD m_period;
  CRITICAL_SECTION m_stateLock;
  CRITICAL_SECTION m_workLock;
  LPVOID m_workParam;
  std::atomic<LONG> m_overrunPause;
  int m_stopPasses;
  DWORD m_stopWait;
  DWORD m_stopSleep;
};
