// The one lock over the state of all waitable objects, and the wait itself.
#pragma once

#include <Win32/WinTypes.h>

#include <memory>
#include <mutex>
#include <vector>

#include "Waitable.h"

namespace mc::win32 {

class Dispatcher {
 public:
  static Dispatcher& Instance();
  std::mutex& Lock() { return lock_; }

  // Returns WAIT_OBJECT_0 + n, WAIT_ABANDONED_0 + n or WAIT_TIMEOUT. Blocks on a condition variable
  // of its own until an object changes or the time runs out.
  DWORD Wait(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD milliseconds);

 private:
  std::mutex lock_;
};

}  // namespace mc::win32
