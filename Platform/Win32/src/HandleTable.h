// Maps HANDLE values to kernel objects. Values are never reused, so a stale handle fails cleanly.
#pragma once

#include <Win32/WinTypes.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "KernelObject.h"

namespace mc::win32 {

class HandleTable {
 public:
  static HandleTable& Instance();

  HANDLE Insert(std::shared_ptr<KernelObject> object);
  // Null for an unknown handle; resolves the pseudo handle of the current thread.
  std::shared_ptr<KernelObject> Lookup(HANDLE handle) const;
  template <typename T>
  std::shared_ptr<T> LookupAs(HANDLE handle, ObjectKind kind) const {
    auto object = Lookup(handle);
    if (!object || object->Kind() != kind) return nullptr;
    return std::static_pointer_cast<T>(object);
  }
  // Removes the handle; the object dies with its last reference.
  std::shared_ptr<KernelObject> Remove(HANDLE handle);

 private:
  mutable std::mutex lock_;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects_;
  uintptr_t next_ = 0x1000;
};

// Pseudo handles as the system defines them.
inline HANDLE CurrentProcessPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }
inline HANDLE CurrentThreadPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

}  // namespace mc::win32
