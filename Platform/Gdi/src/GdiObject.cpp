/*
 * Keeps the map from handle values to shared objects, with one mutex around each operation. Find
 * returns a shared reference, so an object in use survives a Remove on another thread. SelectCount
 * maintains the count that makes Remove refuse an object still selected.
 */
#include "GdiObject.h"

#include <mutex>
#include <unordered_map>

namespace {
struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
  uintptr_t next = 0x10000;
};
Table& TheTable() {
  static Table* table = new Table;  // outlives static destructors that free objects
  return *table;
}
}  // namespace

namespace GdiObjects {
HGDIOBJ Add(std::shared_ptr<GdiObject> object) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  uintptr_t value = t.next;
  // Handles run 0x10000, 0x10004 and so on; a removed value is not handed out again.
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HGDIOBJ>(value);
}

std::shared_ptr<GdiObject> Find(HGDIOBJ handle) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool Remove(HGDIOBJ handle) {
  // Declared before the guard, so it is destroyed after the unlock; a destructor that calls back
  // into this table would otherwise deadlock.
  std::shared_ptr<GdiObject> doomed;  // destroyed outside the lock
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end() || it->second->stock || it->second->selected > 0) return false;
  doomed = std::move(it->second);
  t.objects.erase(it);
  return true;
}

void SelectCount(HGDIOBJ handle, int delta) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it != t.objects.end()) it->second->selected += delta;
}
}  // namespace GdiObjects
