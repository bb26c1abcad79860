/*
 * Blocks a thread until waitable objects are signalled and claims them for it. Wait first tries
 * TrySatisfy under the lock; if that fails it registers a Waiter with each object and sleeps on
 * the waiter's condition variable, trying again after every wake. The check, the registration and
 * the sleep share one lock, released only while asleep, so a state change made under it cannot
 * slip in between.
 */
#include "Dispatcher.h"

#include <Win32/Synch.h>

#include <algorithm>
#include <chrono>

#include "ProcessWide.h"
#include "ThreadSelf.h"

namespace mc::win32 {

Dispatcher& Dispatcher::Instance() { return ProcessWide<Dispatcher>(); }

namespace {

// Tries to satisfy the wait with the current states; returns WAIT_TIMEOUT when it cannot.
DWORD TrySatisfy(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, Waiter& waiter,
                 DWORD threadId) {
  if (waitAll) {
    // Every object is checked before the first is acquired, so a failed attempt claims nothing.
    for (const auto& object : objects)
      if (!object->IsSignalled(threadId)) return WAIT_TIMEOUT;
    bool abandoned = false;
    DWORD first = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
      // Acquire runs for each object, but the first abandoned index is reported: 1 and 2 abandoned
      // gives WAIT_ABANDONED_0 + 1.
      if (objects[i]->Acquire(threadId) && !abandoned) {
        abandoned = true;
        first = static_cast<DWORD>(i);
      }
    }
    return abandoned ? WAIT_ABANDONED_0 + first : WAIT_OBJECT_0;
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    Waitable* object = objects[i].get();
    bool pulsed = std::find(waiter.pulsed.begin(), waiter.pulsed.end(), object) != waiter.pulsed.end();
    // A pulsed event is already unsignalled again, so it counts without IsSignalled or Acquire.
    if (pulsed) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
    if (object->IsSignalled(threadId))
      return (object->Acquire(threadId) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
  }
  return WAIT_TIMEOUT;
}

}  // namespace

DWORD Dispatcher::Wait(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD milliseconds) {
  const DWORD threadId = ThreadSelf::Get().id;
  Waiter waiter;
  waiter.waitAll = waitAll;
  std::unique_lock<std::mutex> guard(lock_);
  DWORD result = TrySatisfy(objects, waitAll, waiter, threadId);
  if (result != WAIT_TIMEOUT || milliseconds == 0) return result;

  // Computed once, so early wakes do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (const auto& object : objects) object->AddWaiter(&waiter);
  for (;;) {
    if (milliseconds == INFINITE) {
      waiter.wake.wait(guard);
    } else if (waiter.wake.wait_until(guard, deadline) == std::cv_status::timeout) {
      // One last try, as a state may have changed just as the time ran out.
      result = TrySatisfy(objects, waitAll, waiter, threadId);
      break;
    }
    result = TrySatisfy(objects, waitAll, waiter, threadId);
    if (result != WAIT_TIMEOUT) break;
  }
  // The waiter lives on this stack frame, so no object may keep its address after the return.
  for (const auto& object : objects) object->RemoveWaiter(&waiter);
  return result;
}

}  // namespace mc::win32
