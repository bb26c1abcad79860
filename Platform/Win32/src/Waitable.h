// A kernel object that waits can be satisfied by. Its state is guarded by the dispatcher lock.
#pragma once

#include <Win32/WinTypes.h>

#include <condition_variable>
#include <vector>

#include "KernelObject.h"

namespace mc::win32 {

class Waitable;

// One blocked wait: woken through its own condition variable when an object it waits on changes.
struct Waiter {
  std::condition_variable wake;
  bool waitAll = false;
  std::vector<Waitable*> pulsed;  // objects pulsed while this waiter was blocked
};

class Waitable : public KernelObject {
 public:
  using KernelObject::KernelObject;
  bool IsWaitable() const override { return true; }

  // The members below are called with the dispatcher lock held.
  virtual bool IsSignalled(DWORD threadId) const = 0;
  // Takes what a satisfied wait takes (an auto-reset event's signal, a semaphore count, mutex ownership);
  // true when the wait is to be reported as abandoned.
  virtual bool Acquire(DWORD /*threadId*/) { return false; }

  void AddWaiter(Waiter* waiter) { waiters_.push_back(waiter); }
  void RemoveWaiter(Waiter* waiter);
  void WakeWaiters();
  // Marks waiters of a wait-any as satisfied by this object (all of them, or the first only).
  void PulseWaiters(bool all);

 private:
  std::vector<Waiter*> waiters_;
};

}  // namespace mc::win32
