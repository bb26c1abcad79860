// Recursive mutex owned by a thread; abandoned when its owner ends without releasing it.
#pragma once

#include "Waitable.h"

namespace mc::win32 {

class Mutex : public Waitable {
 public:
  Mutex() : Waitable(ObjectKind::Mutex) {}

  bool IsSignalled(DWORD threadId) const override { return owner_ == 0 || owner_ == threadId; }
  bool Acquire(DWORD threadId) override;

  // Takes the mutex for the creating thread (initial owner).
  void TakeInitial(DWORD threadId);
  // False when the calling thread does not own it.
  bool Release(DWORD threadId);
  void Abandon(DWORD threadId);

 private:
  DWORD owner_ = 0;
  LONG recursion_ = 0;
  bool abandoned_ = false;
};

}  // namespace mc::win32
