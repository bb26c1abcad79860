/*
 * Splits a row range into bands that the workers and the calling thread take from one counter,
 * m_next, under m_lock, which is released while a band runs. Run publishes the job, wakes the
 * workers and returns once m_unfinished is zero; until then the caller's function must stay alive,
 * because m_work merely points to it.
 */
#include "RowBands.h"

#include <algorithm>

RowBands& RowBands::Shared() {
  // hardware_concurrency may return 0; the inner max then gives no workers instead of an unsigned
  // wrap.
  static RowBands pool(std::min(7u, std::max(1u, std::thread::hardware_concurrency()) - 1));
  return pool;
}

RowBands::RowBands(unsigned workers) {
  for (unsigned i = 0; i < workers; ++i) m_workers.emplace_back(&RowBands::Loop, this, i);
}

RowBands::~RowBands() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  for (std::thread& t : m_workers) t.join();
}

void RowBands::Run(int count, int bands, const std::function<void(int, int)>& work) {
  bands = std::min({bands, count, Threads()});
  std::unique_lock<std::mutex> running(m_runLock, std::try_to_lock);
  if (bands <= 1 || !running.owns_lock()) {
    if (count > 0) work(0, count);
    return;
  }
  std::unique_lock<std::mutex> guard(m_lock);
  m_work = &work;
  m_count = count;
  m_bands = bands;
  m_next = 0;
  m_unfinished = bands;
  ++m_generation;
  m_wake.notify_all();
  // The caller takes bands too, then waits for the ones the workers took.
  while (m_next < m_bands) {
    const int band = m_next++;
    guard.unlock();
    // Neighbouring bands share a bound, so no row is lost or repeated: 10 rows in 3 bands give
    // 0-3, 3-6 and 6-10.
    work(band * count / bands, (band + 1) * count / bands);
    guard.lock();
    --m_unfinished;
  }
  m_done.wait(guard, [this] { return m_unfinished == 0; });
  m_work = nullptr;
}

void RowBands::Loop(unsigned) {
  unsigned long seen = 0;
  std::unique_lock<std::mutex> guard(m_lock);
  for (;;) {
    m_wake.wait(guard, [&] { return m_stop || (m_generation != seen && m_next < m_bands); });
    if (m_stop) return;
    seen = m_generation;
    while (m_work && m_next < m_bands) {
      const int band = m_next++;
      const std::function<void(int, int)>& work = *m_work;
      const int count = m_count, bands = m_bands;
      guard.unlock();
      work(band * count / bands, (band + 1) * count / bands);
      guard.lock();
      if (--m_unfinished == 0) m_done.notify_all();
    }
  }
}
