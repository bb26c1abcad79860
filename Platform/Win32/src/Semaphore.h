// Counting semaphore with a maximum.
#pragma once

#include "Waitable.h"

namespace mc::win32 {

class Semaphore : public Waitable {
 public:
  Semaphore(LONG initial, LONG maximum) : Waitable(ObjectKind::Semaphore), count_(initial), maximum_(maximum) {}

  bool IsSignalled(DWORD) const override { return count_ > 0; }
  bool Acquire(DWORD) override {
    --count_;
    return false;
  }
  // False when the count would pass the maximum.
  bool Release(LONG count, LONG* previous);

 private:
  LONG count_;
  LONG maximum_;
};

}  // namespace mc::win32
