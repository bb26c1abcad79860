#include "Mutex.h"

#include <mutex>

#include "Dispatcher.h"
#include "ThreadSelf.h"

namespace mc::win32 {

bool Mutex::Acquire(DWORD threadId) {
  if (owner_ != threadId) {
    owner_ = threadId;
    recursion_ = 0;
    ThreadSelf::Get().ownedMutexes.push_back(std::static_pointer_cast<Mutex>(shared_from_this()));
  }
  ++recursion_;
  bool wasAbandoned = abandoned_;
  abandoned_ = false;
  return wasAbandoned;
}

void Mutex::TakeInitial(DWORD threadId) {
  std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
  Acquire(threadId);
}

bool Mutex::Release(DWORD threadId) {
  std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
  if (owner_ != threadId || recursion_ == 0) return false;
  if (--recursion_ == 0) {
    owner_ = 0;
    auto& owned = ThreadSelf::Get().ownedMutexes;
    for (auto it = owned.begin(); it != owned.end(); ++it) {
      if (it->lock().get() == this) {
        owned.erase(it);
        break;
      }
    }
    WakeWaiters();
  }
  return true;
}

void Mutex::Abandon(DWORD threadId) {
  std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
  if (owner_ != threadId) return;
  owner_ = 0;
  recursion_ = 0;
  abandoned_ = true;
  WakeWaiters();
}

}  // namespace mc::win32
