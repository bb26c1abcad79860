// Base of every object that a HANDLE refers to.
#pragma once

#include <memory>

namespace mc::win32 {

enum class ObjectKind { Event, Semaphore, Mutex, Thread, File, Find, Mapping, Snapshot, ChangeNotification };

class KernelObject : public std::enable_shared_from_this<KernelObject> {
 public:
  explicit KernelObject(ObjectKind kind) : kind_(kind) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  ObjectKind Kind() const { return kind_; }
  // Objects that a wait can be satisfied by.
  virtual bool IsWaitable() const { return false; }

 private:
  ObjectKind kind_;
};

}  // namespace mc::win32
