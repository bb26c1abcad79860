/*
 * Registers kernel objects by name through weak pointers, so a name does not keep its object alive
 * and is free again once the object dies.
 */
#include "NamedObjects.h"

#include "ProcessWide.h"

namespace mc::win32 {

NamedObjects& NamedObjects::Instance() { return ProcessWide<NamedObjects>(); }

std::shared_ptr<KernelObject> NamedObjects::CreateOrOpen(
    const std::wstring& name, ObjectKind kind, const std::function<std::shared_ptr<KernelObject>()>& create,
    Outcome* outcome) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = objects_.find(name);
  if (it != objects_.end()) {
    if (auto existing = it->second.lock()) {
      if (existing->Kind() != kind) {
        *outcome = Outcome::WrongKind;
        return nullptr;
      }
      *outcome = Outcome::Existing;
      return existing;
    }
  }
  // Runs under the lock so that two callers cannot both create the same name. As the lock is not
  // recursive, create must not call back into this class.
  auto object = create();
  *outcome = Outcome::Created;
  if (!object) return nullptr;  // the creator has set the last error
  objects_[name] = object;
  // Drop names whose objects have died.
  for (auto jt = objects_.begin(); jt != objects_.end();) {
    if (jt->second.expired()) jt = objects_.erase(jt);
    else ++jt;
  }
  return object;
}

// An unknown name returns without writing the outcome, so callers should set it beforehand and
// test the pointer first.
std::shared_ptr<KernelObject> NamedObjects::Open(const std::wstring& name, ObjectKind kind, Outcome* outcome) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = objects_.find(name);
  if (it == objects_.end()) return nullptr;
  auto existing = it->second.lock();
  if (existing && existing->Kind() != kind) {
    *outcome = Outcome::WrongKind;
    return nullptr;
  }
  *outcome = Outcome::Existing;
  return existing;
}

}  // namespace mc::win32
