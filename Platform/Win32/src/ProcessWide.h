// One instance of T for the whole process, even when this library is linked into several modules:
// the slot is a local static of a template (a GNU unique symbol), which the dynamic linker merges.
#pragma once

#include <atomic>

namespace mc::win32 {

template <typename T>
T& ProcessWide() {
  static std::atomic<T*> slot{nullptr};
  T* current = slot.load(std::memory_order_acquire);
  if (current) return *current;
  T* created = new T();
  if (slot.compare_exchange_strong(current, created, std::memory_order_acq_rel)) return *created;
  delete created;
  return *current;
}

}  // namespace mc::win32
