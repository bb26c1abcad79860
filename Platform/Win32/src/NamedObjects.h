// The namespace of named events, semaphores and mutexes of this process.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "KernelObject.h"

namespace mc::win32 {

class NamedObjects {
 public:
  static NamedObjects& Instance();

  enum class Outcome { Created, Existing, WrongKind };
  // Returns the live object of that name, or the one made by create (registered under the name);
  // null when create gives null.
  std::shared_ptr<KernelObject> CreateOrOpen(const std::wstring& name, ObjectKind kind,
                                             const std::function<std::shared_ptr<KernelObject>()>& create,
                                             Outcome* outcome);
  // Null when no live object has the name (WrongKind when it has another kind).
  std::shared_ptr<KernelObject> Open(const std::wstring& name, ObjectKind kind, Outcome* outcome);

 private:
  std::mutex lock_;
  std::map<std::wstring, std::weak_ptr<KernelObject>> objects_;
};

}  // namespace mc::win32
