// The resources of every loaded module, registered by the code that mc_add_resources generates.
#pragma once

#include <Win32/WinTypes.h>

#include <list>
#include <mutex>
#include <string>

namespace mc::win32 {

// A resource type or name: an integer id or a string kept in capitals.
struct ResourceKey {
  bool isId = false;
  WORD id = 0;
  std::wstring text;

  static ResourceKey From(LPCWSTR value);
  bool operator==(const ResourceKey& other) const {
    return isId == other.isId && (isId ? id == other.id : text == other.text);
  }
};

struct ResourceEntry {
  HMODULE module;
  const void* anchor;
  ResourceKey type;
  ResourceKey name;
  const void* data;
  DWORD size;
};

class ResourceTable {
 public:
  static ResourceTable& Instance();

  void Add(const void* anchor, LPCWSTR type, LPCWSTR name, const void* data, DWORD size);
  void RemoveAll(const void* anchor);
  const ResourceEntry* Find(HMODULE module, LPCWSTR type, LPCWSTR name);
  // The entry if it is still registered.
  const ResourceEntry* Valid(const void* entry);

 private:
  std::mutex lock_;
  std::list<ResourceEntry> entries_;  // entries never move, so HRSRC can point at them
};

}  // namespace mc::win32
