/*
 * Provides multimedia timers, each with its own thread that sleeps on a condition variable until
 * the next tick or a stop request. A process-wide table maps ids to timers, and shared pointers
 * keep a timer alive while its thread still uses it. Whichever side removes the table entry also
 * settles the thread: a finished one-shot detaches itself, while timeKillEvent joins or detaches
 * it.
 */
#include <Win32/DebugApi.h>
#include <Win32/MultimediaTimer.h>
#include <Win32/Synch.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "ProcessWide.h"

namespace {

using Clock = std::chrono::steady_clock;

// The lock guards stop and done. The id, delay, flags, callback and user value are set before the
// thread starts and do not change afterwards.
struct Timer {
  UINT id = 0;
  UINT delay = 0;
  UINT flags = 0;
  LPTIMECALLBACK callback = nullptr;
  DWORD_PTR user = 0;
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  bool done = false;
  std::thread worker;
};

struct TimerTable {
  std::mutex lock;
  std::map<UINT, std::shared_ptr<Timer>> timers;
  UINT next = 1;
};

TimerTable& Table() { return mc::win32::ProcessWide<TimerTable>(); }

// The callback field holds a function or an event handle, depending on the flags. Run calls this
// without the timer's lock, so a callback can kill its own timer.
void Fire(Timer& timer) {
  switch (timer.flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE)) {
    case TIME_CALLBACK_EVENT_SET: SetEvent(reinterpret_cast<HANDLE>(timer.callback)); break;
    case TIME_CALLBACK_EVENT_PULSE: PulseEvent(reinterpret_cast<HANDLE>(timer.callback)); break;
    default: timer.callback(timer.id, 0, timer.user, 0, 0); break;
  }
}

void Run(std::shared_ptr<Timer> timer) {
  const auto period = std::chrono::milliseconds(timer->delay);
  auto due = Clock::now() + period;
  std::unique_lock<std::mutex> guard(timer->lock);
  for (;;) {
    if (timer->wake.wait_until(guard, due, [&] { return timer->stop; })) break;
    guard.unlock();
    Fire(*timer);
    guard.lock();
    if (!(timer->flags & TIME_PERIODIC) || timer->stop) break;
    // Counting from the due time keeps callback time from adding up as drift. With a period of 10
    // and a tick due at 100, a callback ending at 104 is followed by 110; one ending at 125 is
    // followed by 135.
    due += period;
    // After a long stall start afresh instead of firing a burst of late ticks.
    if (due + period < Clock::now()) due = Clock::now() + period;
  }
  timer->done = true;
  timer->wake.notify_all();
  guard.unlock();
  if (!(timer->flags & TIME_PERIODIC)) {
    auto& table = Table();
    std::lock_guard<std::mutex> tableGuard(table.lock);
    auto it = table.timers.find(timer->id);
    // If the entry is gone, timeKillEvent has taken it and handles the thread. The pointer is
    // compared because an id can come round again.
    if (it != table.timers.end() && it->second == timer) {
      it->second->worker.detach();
      table.timers.erase(it);
    }
  }
}

}  // namespace

UINT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (delay == 0 || !callback) return 0;
  auto timer = std::make_shared<Timer>();
  timer->delay = delay;
  timer->flags = flags;
  timer->callback = callback;
  timer->user = user;
  auto& table = Table();
  // Held until the timer is in the table, so that a quick one-shot cannot look for its entry
  // before it is there.
  std::lock_guard<std::mutex> guard(table.lock);
  timer->id = table.next++;
  // Zero is the failure result, so it is skipped when the counter wraps.
  if (table.next == 0) table.next = 1;
  timer->worker = std::thread(Run, timer);
  table.timers[timer->id] = timer;
  return timer->id;
}

MMRESULT timeKillEvent(UINT timerId) {
  std::shared_ptr<Timer> timer;
  {
    auto& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.timers.find(timerId);
    if (it == table.timers.end()) return MMSYSERR_INVALPARAM;
    timer = it->second;
    table.timers.erase(it);
  }
  std::unique_lock<std::mutex> guard(timer->lock);
  timer->stop = true;
  timer->wake.notify_all();
  // Waiting for done here would make the thread wait for itself.
  if (timer->worker.get_id() == std::this_thread::get_id()) {
    guard.unlock();
    timer->worker.detach();  // killed from its own callback: it ends when the callback returns
    return MMSYSERR_NOERROR;
  }
  bool ended = timer->wake.wait_for(guard, std::chrono::seconds(5), [&] { return timer->done; });
  guard.unlock();
  if (ended) {
    timer->worker.join();
  } else {
    OutputDebugStringA("timeKillEvent: the timer callback did not return within 5000 ms; its thread ends after it\n");
    timer->worker.detach();
  }
  return MMSYSERR_NOERROR;
}

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size) {
  if (!caps || size < sizeof(TIMECAPS)) return MMSYSERR_INVALPARAM;
  caps->wPeriodMin = 1;
  caps->wPeriodMax = 1000000;
  return MMSYSERR_NOERROR;
}
