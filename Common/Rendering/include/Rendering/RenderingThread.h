// The renderer's one long-lived worker: it owns the GL context, runs the tasks other threads hand to it
// and, while started, the periodic frame work under its work lock (the renderer's cycle lock).
//
// Stopping and starting only pause the frame tick; the thread and its GL context stay. A task posted
// from the worker itself runs inline. The tick only tries the work lock, so a thread that holds the
// lock while it waits for a task never deadlocks with a frame.
#pragma once

#include <Win32/Windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CRenderingThread {
 public:
  // period: milliseconds per frame; overrunPause: sleep after a frame that used its whole period.
  CRenderingThread(DWORD period, DWORD overrunPause, std::function<void()> work);
  ~CRenderingThread();
  CRenderingThread(const CRenderingThread&) = delete;
  CRenderingThread& operator=(const CRenderingThread&) = delete;

  // Runs the task on the worker and waits for it; inline on the worker.
  void Invoke(const std::function<void()>& task);
  // The frame tick runs repeatedly (run TRUE) or once.
  void Start(BOOL run = TRUE);
  // Pauses the tick; returns after the frame in progress ended. From the worker it only clears the flag.
  void Stop();
  BOOL IsRunning() const;
  bool IsWorkerThread() const { return std::this_thread::get_id() == m_worker.get_id(); }
  CRITICAL_SECTION* GetWorkLock() { return &m_workLock; }
  // Frames run since the thread was made.
  unsigned long long GetCycles() const;
  // Waits until at least count frames ran in all; false when the wait ran out first.
  bool WaitForCycles(unsigned long long count, DWORD milliseconds) const;

 private:
  void Run();
  void RunTasks(std::unique_lock<std::mutex>& lock);

  const std::chrono::milliseconds m_period;
  const std::chrono::milliseconds m_overrunPause;
  std::function<void()> m_work;
  CRITICAL_SECTION m_workLock;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_wake;
  mutable std::condition_variable m_done;
  struct Task;
  std::deque<Task*> m_tasks;
  bool m_running = false;
  bool m_once = false;
  bool m_inFrame = false;
  bool m_quit = false;
  unsigned long long m_cycles = 0;
  std::thread m_worker;
};
