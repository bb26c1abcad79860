/*
 * Runs a work function periodically on one dedicated thread and lets other threads run functions
 * there and wait for them. Flags, task queue and cycle counter are shared under m_mutex; m_wake
 * tells the worker that something changed, m_done tells waiters that a task or frame ended. The
 * mutex is released while tasks or work run, so both may call back into the object.
 */
#include <Rendering/RenderingThread.h>

#include <Com/Com.h>
#include <Log/GlobalLog.h>

#include <exception>

struct CRenderingThread::Task {
  const std::function<void()>* function;
  std::exception_ptr error;
  bool done = false;
};

CRenderingThread::CRenderingThread(DWORD period, DWORD overrunPause, std::function<void()> work)
    : m_period(period), m_overrunPause(overrunPause), m_work(std::move(work)) {
  InitializeCriticalSection(&m_workLock);
  // The streams' graphs are built and run here.
  m_worker = std::thread([this] {
    const HRESULT com = CoInitialize(nullptr);
    Run();
    if (SUCCEEDED(com)) CoUninitialize();
  });
}

CRenderingThread::~CRenderingThread() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quit = true;
    m_running = false;
  }
  m_wake.notify_all();
  if (m_worker.joinable()) m_worker.join();
  DeleteCriticalSection(&m_workLock);
}

void CRenderingThread::Invoke(const std::function<void()>& function) {
  if (IsWorkerThread()) {
    function();
    return;
  }
  // The task lives on this stack and the queue holds its address, so the wait below has no
  // timeout.
  Task task{&function, nullptr};
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_quit) return;
  m_tasks.push_back(&task);
  m_wake.notify_all();
  m_done.wait(lock, [&] { return task.done; });
  lock.unlock();
  if (task.error) std::rethrow_exception(task.error);
}

void CRenderingThread::RunTasks(std::unique_lock<std::mutex>& lock) {
  while (!m_tasks.empty()) {
    Task* task = m_tasks.front();
    m_tasks.pop_front();
    lock.unlock();
    try {
      (*task->function)();
    } catch (...) {
      task->error = std::current_exception();
    }
    lock.lock();
    // Set last and under the lock: once done is seen, Invoke returns and the task is gone.
    task->done = true;
    m_done.notify_all();
  }
}

void CRenderingThread::Start(BOOL run) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (run)
      m_running = true;
    else
      m_once = true;
  }
  m_wake.notify_all();
}

void CRenderingThread::Stop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_running = false;
  m_once = false;
  // On the worker this wait would be for its own frame and never end.
  if (IsWorkerThread()) return;
  m_done.wait(lock, [this] { return !m_inFrame; });
}

BOOL CRenderingThread::IsRunning() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_running;
}

unsigned long long CRenderingThread::GetCycles() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cycles;
}

bool CRenderingThread::WaitForCycles(unsigned long long count, DWORD milliseconds) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_done.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_cycles >= count; });
}

void CRenderingThread::Run() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(m_mutex);
  Clock::time_point next = Clock::now();
  while (true) {
    RunTasks(lock);
    if (m_quit) break;
    if (!m_running && !m_once) {
      m_wake.wait(lock);
      next = Clock::now();
      continue;
    }
    if (Clock::now() < next) {
      m_wake.wait_until(lock, next);
      continue;
    }
    lock.unlock();
    // A thread holding the work lock may be waiting for a task of ours: keep serving tasks meanwhile.
    if (!TryEnterCriticalSection(&m_workLock)) {
      lock.lock();
      // Leaving a critical section does not signal m_wake, so poll every millisecond.
      if (m_tasks.empty()) m_wake.wait_for(lock, std::chrono::milliseconds(1));
      continue;
    }
    lock.lock();
    // Stop may have come while the mutex was free; checking and setting m_inFrame under one hold
    // lets Stop see the frame.
    if (!m_running && !m_once) {
      LeaveCriticalSection(&m_workLock);
      continue;
    }
    m_inFrame = true;
    m_once = false;
    lock.unlock();
    const Clock::time_point start = Clock::now();
    try {
      m_work();
    } catch (const std::exception& e) {
      MC_LOG(LOGTYPE_ERROR, e.what(), E_FAIL);
    }
    LeaveCriticalSection(&m_workLock);
    const Clock::time_point end = Clock::now();
    lock.lock();
    m_inFrame = false;
    ++m_cycles;
    m_done.notify_all();
    // With period 40 and pause 5, work taking 30 is next due 40 after its start, work taking 50 is
    // due 55 after it.
    next = end - start >= m_period ? end + m_overrunPause : start + m_period;
  }
  // Tasks queued before the quit still have callers blocked in Invoke.
  RunTasks(lock);
}
