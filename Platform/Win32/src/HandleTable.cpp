/*
 * Keeps the shared handle map under one mutex; callers receive shared references, so an object in
 * use outlives its handle.
 */
#include "HandleTable.h"

#include "ProcessWide.h"
#include "ThreadObject.h"

namespace mc::win32 {

HandleTable& HandleTable::Instance() { return ProcessWide<HandleTable>(); }

HANDLE HandleTable::Insert(std::shared_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> guard(lock_);
  // Values rise in steps of four from 0x1000: 0x1000, 0x1004, 0x1008.
  uintptr_t value = next_;
  next_ += 4;
  objects_.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> HandleTable::Lookup(HANDLE handle) const {
  // This value is never stored in the map, so it is resolved first.
  if (handle == CurrentThreadPseudoHandle()) return ThreadObject::Current();
  std::lock_guard<std::mutex> guard(lock_);
  auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
  return it == objects_.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> HandleTable::Remove(HANDLE handle) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == objects_.end()) return nullptr;
  // Handing the reference out means the object can't be destroyed under the lock.
  auto object = std::move(it->second);
  objects_.erase(it);
  return object;
}

}  // namespace mc::win32
