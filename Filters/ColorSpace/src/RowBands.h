// A few worker threads that split one picture's rows between the cores; the caller takes a band
// itself and returns when every band is done, so a conversion stays one synchronous call.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class RowBands {
 public:
  // The process's pool (one thread fewer than the cores, at most seven).
  static RowBands& Shared();
  explicit RowBands(unsigned workers);
  ~RowBands();
  RowBands(const RowBands&) = delete;
  RowBands& operator=(const RowBands&) = delete;

  // work(first, last) over [0, count) in up to 'bands' bands. While another caller uses the pool
  // the work runs on the calling thread alone.
  void Run(int count, int bands, const std::function<void(int, int)>& work);
  int Threads() const { return int(m_workers.size()) + 1; }

 private:
  void Loop(unsigned index);

  std::vector<std::thread> m_workers;
  std::mutex m_runLock;  // one picture at a time
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  const std::function<void(int, int)>* m_work = nullptr;
  int m_count = 0;
  int m_bands = 0;
  int m_next = 0;         // next band to take
  int m_unfinished = 0;   // bands not yet done
  unsigned long m_generation = 0;
  bool m_stop = false;
};
