/*
 * Changes event state under the dispatcher's lock, which Wait holds while testing it.
 */
#include "Event.h"

#include <mutex>

#include "Dispatcher.h"

namespace mc::win32 {

// Wait calls this with the lock held, so locking here would deadlock. False means not abandoned.
bool Event::Acquire(DWORD) {
  if (!manualReset_) signalled_ = false;
  return false;
}

void Event::Set() {
  std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
  signalled_ = true;
  WakeWaiters();
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
  signalled_ = false;
}

void Event::Pulse() {
  std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
  PulseWaiters(manualReset_);
  signalled_ = false;
}

}  // namespace mc::win32
