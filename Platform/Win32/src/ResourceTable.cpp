/*
 * Keeps registered resources in one list, guarded by lock_, and finds them by module, type and
 * name. Registering and searching both turn the caller's type and name into ResourceKey values, so
 * an id meets its "#" spelling and strings meet whatever their case. Pointers to entries leave the
 * class as handles and stay good until RemoveAll erases the entry.
 */
#include "ResourceTable.h"

#include <cwchar>

#include "CaseMap.h"
#include "ModuleTable.h"
#include "ProcessWide.h"

namespace mc::win32 {

ResourceKey ResourceKey::From(LPCWSTR value) {
  ResourceKey key;
  auto raw = reinterpret_cast<uintptr_t>(value);
  // Win32 passes integer ids in the pointer itself, so a value below 0x10000 must not be
  // dereferenced.
  if ((raw >> 16) == 0) {
    key.isId = true;
    key.id = static_cast<WORD>(raw);
    return key;
  }
  if (value[0] == L'#' && value[1]) {
    bool digits = true;
    unsigned long number = 0;
    for (const WCHAR* p = value + 1; *p && digits; ++p) {
      digits = *p >= L'0' && *p <= L'9';
      number = number * 10 + static_cast<unsigned long>(*p - L'0');
    }
    // "#123" becomes id 123, whereas "#12a" and "#70000" stay text keys.
    if (digits && number <= 0xFFFF) {
      key.isId = true;
      key.id = static_cast<WORD>(number);
      return key;
    }
  }
  for (const WCHAR* p = value; *p; ++p) key.text.push_back(Upper(*p));
  return key;
}

ResourceTable& ResourceTable::Instance() { return ProcessWide<ResourceTable>(); }

void ResourceTable::Add(const void* anchor, LPCWSTR type, LPCWSTR name, const void* data, DWORD size) {
  // Null data is accepted only for a resource of size 0.
  if (!type || !name || (!data && size)) return;
  ResourceEntry entry{ModuleOfAddress(anchor), anchor, ResourceKey::From(type), ResourceKey::From(name), data, size};
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& e : entries_)
    if (e.module == entry.module && e.type == entry.type && e.name == entry.name) return;  // first one wins
  entries_.push_back(std::move(entry));
}

void ResourceTable::RemoveAll(const void* anchor) {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.remove_if([&](const ResourceEntry& e) { return e.anchor == anchor; });
}

const ResourceEntry* ResourceTable::Find(HMODULE module, LPCWSTR type, LPCWSTR name) {
  ResourceKey typeKey = ResourceKey::From(type), nameKey = ResourceKey::From(name);
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& e : entries_)
    if (e.module == module && e.type == typeKey && e.name == nameKey) return &e;
  return nullptr;
}

const ResourceEntry* ResourceTable::Valid(const void* entry) {
  std::lock_guard<std::mutex> guard(lock_);
  // Compares addresses alone, so a stale pointer is never read through.
  for (const auto& e : entries_)
    if (&e == entry) return &e;
  return nullptr;
}

}  // namespace mc::win32
