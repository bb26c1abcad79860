/*
 * Gives counts back to the semaphore under the dispatcher's lock and wakes its waiters.
 */
#include "Semaphore.h"

#include <mutex>

#include "Dispatcher.h"

namespace mc::win32 {

bool Semaphore::Release(LONG count, LONG* previous) {
  std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
  // Subtracting avoids the overflow that count_ + count could run into.
  if (count > maximum_ - count_) return false;
  if (previous) *previous = count_;
  count_ += count;
  WakeWaiters();
  return true;
}

}  // namespace mc::win32
