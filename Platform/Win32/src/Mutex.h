// Recursive mutex owned by a thread; abandoned when its owner ends without releasing it. A named mutex
// also holds a lock that other processes share (taken once per owner, after the in-process part).
#pragma once

#include <memory>

#include "SharedLock.h"
#include "Waitable.h"

namespace mc::win32 {

class Mutex : public Waitable {
 public:
  explicit Mutex(std::unique_ptr<SharedLock> shared = nullptr) : Waitable(ObjectKind::Mutex), shared_(std::move(shared)) {}

  bool IsSignalled(DWORD threadId) const override { return owner_ == 0 || owner_ == threadId; }
  bool Acquire(DWORD threadId) override;
  bool IsShared() const { return shared_ != nullptr; }

  // Takes the mutex for the creating thread (initial owner).
  void TakeInitial(DWORD threadId);
  // A wait on a mutex shared with other processes: the in-process part, then the shared lock.
  DWORD WaitShared(DWORD milliseconds);
  // False when the calling thread does not own it.
  bool Release(DWORD threadId);
  void Abandon(DWORD threadId);

 private:
  bool ReleaseLocked(DWORD threadId, bool unlockShared);

  DWORD owner_ = 0;
  LONG recursion_ = 0;
  bool abandoned_ = false;
  std::unique_ptr<SharedLock> shared_;
};

}  // namespace mc::win32
