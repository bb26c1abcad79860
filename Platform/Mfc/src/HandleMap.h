// Maps from handles to the framework objects that wrap them. Permanent entries belong to objects that
// attached a handle (process-wide, under a lock); temporary wrappers are made on demand for handles no
// object owns, per thread, and deleted when the thread's message loop goes idle.
#pragma once

#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

template <typename Object, typename Handle>
class HandleMap {
 public:
  // makeTemp builds a wrapper for the handle; detachTemp clears its handle before it is deleted.
  HandleMap(std::function<Object*(Handle)> makeTemp, std::function<void(Object*)> detachTemp)
      : makeTemp_(std::move(makeTemp)), detachTemp_(std::move(detachTemp)) {}

  void SetPermanent(Handle h, Object* object) {
    std::lock_guard<std::mutex> guard(lock_);
    permanent_[h] = object;
  }
  void RemovePermanent(Handle h, Object* object) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = permanent_.find(h);
    if (it != permanent_.end() && it->second == object) permanent_.erase(it);
  }
  Object* LookupPermanent(Handle h) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = permanent_.find(h);
    return it == permanent_.end() ? nullptr : it->second;
  }
  Object* LookupTemporary(Handle h) {
    auto& temps = Temps();
    auto it = temps.find(h);
    return it == temps.end() ? nullptr : it->second;
  }
  Object* FromHandle(Handle h) {
    if (!h) return nullptr;
    if (Object* o = LookupPermanent(h)) return o;
    auto& temps = Temps();
    auto it = temps.find(h);
    if (it != temps.end()) return it->second;
    Object* o = makeTemp_(h);
    temps[h] = o;
    return o;
  }
  // Drops the temporary wrapper of h without deleting it (its handle was attached by it).
  void ForgetTemporary(Handle h) { Temps().erase(h); }
  void DeleteTemps() {
    auto& temps = Temps();
    while (!temps.empty()) {
      std::vector<Object*> doomed;
      for (auto& entry : temps) doomed.push_back(entry.second);
      temps.clear();
      for (Object* o : doomed) {
        detachTemp_(o);
        delete o;
      }
    }
  }

 private:
  std::unordered_map<Handle, Object*>& Temps() {
    thread_local std::unordered_map<const void*, std::unordered_map<Handle, Object*>> perMap;
    return perMap[this];
  }

  std::function<Object*(Handle)> makeTemp_;
  std::function<void(Object*)> detachTemp_;
  std::mutex lock_;
  std::unordered_map<Handle, Object*> permanent_;
};
