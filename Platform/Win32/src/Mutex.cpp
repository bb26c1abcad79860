/*
 * Implements a recursive mutex owned by a thread, with an optional second lock shared between
 * processes. Acquire and ReleaseLocked change the ownership and expect the dispatcher's lock to be
 * held. WaitShared waits for the shared lock without holding the dispatcher's, and undoes the
 * in-process part if that wait fails.
 */
#include "Mutex.h"

#include <Win32/Synch.h>
#include <Win32/WinError.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "Dispatcher.h"
#include "ThreadSelf.h"

namespace mc::win32 {

// May be called only when the mutex is free or already owned by this thread. The result tells
// whether the last owner abandoned it, and clearing the flag reports that only once.
bool Mutex::Acquire(DWORD threadId) {
  if (owner_ != threadId) {
    owner_ = threadId;
    recursion_ = 0;
    // The owner keeps the mutex alive until it releases or abandons it.
    ThreadSelf::Get().ownedMutexes.push_back(std::static_pointer_cast<Mutex>(shared_from_this()));
  }
  ++recursion_;
  bool wasAbandoned = abandoned_;
  abandoned_ = false;
  return wasAbandoned;
}

// If the shared lock cannot be had at once, the in-process ownership is undone and the creator
// ends up not owning the mutex.
void Mutex::TakeInitial(DWORD threadId) {
  {
    std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
    Acquire(threadId);
  }
  if (!shared_) return;
  SharedLock::Result taken = shared_->Lock(0);
  if (taken != SharedLock::Result::Taken && taken != SharedLock::Result::Abandoned) {
    std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
    ReleaseLocked(threadId, false);
  }
}

DWORD Mutex::WaitShared(DWORD milliseconds) {
  const auto start = std::chrono::steady_clock::now();
  const DWORD threadId = ThreadSelf::Get().id;
  DWORD result = Dispatcher::Instance().Wait({std::static_pointer_cast<Waitable>(shared_from_this())}, false,
                                             milliseconds);
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return result;
  {
    std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
    if (recursion_ > 1) return result;  // the shared lock is held already
  }
  DWORD remaining = milliseconds;
  if (milliseconds != INFINITE) {
    auto used = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Both waits share one timeout: of 100 ms with 30 used, 70 remain for the shared lock; with
    // 120 used, none.
    remaining = used >= milliseconds ? 0 : milliseconds - static_cast<DWORD>(used);
  }
  switch (shared_->Lock(remaining)) {
    case SharedLock::Result::Taken: return result;
    case SharedLock::Result::Abandoned: return WAIT_ABANDONED;
    case SharedLock::Result::TimedOut:
    case SharedLock::Result::Failed:
      break;
  }
  // Another process holds it: give the in-process part back as it was.
  std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
  ReleaseLocked(threadId, false);
  // Acquire cleared the flag, so it is set again for the next owner to see.
  if (result == WAIT_ABANDONED) abandoned_ = true;
  return WAIT_TIMEOUT;
}

// Only the release that brings the count to zero frees the mutex. unlockShared is false when the
// shared lock was never obtained.
bool Mutex::ReleaseLocked(DWORD threadId, bool unlockShared) {
  if (owner_ != threadId || recursion_ == 0) return false;
  if (--recursion_ == 0) {
    owner_ = 0;
    // Unlocked before the waiters wake, so that the next owner in this process can take it.
    if (shared_ && unlockShared) shared_->Unlock();
    auto& owned = ThreadSelf::Get().ownedMutexes;
    auto it = std::find_if(owned.begin(), owned.end(), [this](const std::shared_ptr<Mutex>& m) { return m.get() == this; });
    if (it != owned.end()) owned.erase(it);
    WakeWaiters();
  }
  return true;
}

bool Mutex::Release(DWORD threadId) {
  std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
  return ReleaseLocked(threadId, true);
}

// Drops all recursion levels at once; the flag makes the next Acquire report the abandonment.
void Mutex::Abandon(DWORD threadId) {
  std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
  if (owner_ != threadId) return;
  owner_ = 0;
  recursion_ = 0;
  abandoned_ = true;
  // The shared lock stays taken: the system hands it on as abandoned once this thread has ended.
  WakeWaiters();
}

}  // namespace mc::win32
