/*
 * Keeps the waiters blocked on an object in the order they joined and wakes them; a pulse skips
 * wait-all waiters and may stop after one.
 */
#include "Waitable.h"

#include <algorithm>

namespace mc::win32 {

void Waitable::RemoveWaiter(Waiter* waiter) {
  waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
}

void Waitable::WakeWaiters() {
  for (Waiter* waiter : waiters_) waiter->wake.notify_one();
}

void Waitable::PulseWaiters(bool all) {
  for (Waiter* waiter : waiters_) {
    if (waiter->waitAll) continue;
    waiter->pulsed.push_back(this);
    waiter->wake.notify_one();
    if (!all) break;
  }
}

}  // namespace mc::win32
