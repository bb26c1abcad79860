/*
 * Keeps the process-wide list of registered class objects, each entry owning one reference.
 * Register hands out a cookie, Find returns an object with a further reference for its caller, and
 * the two revoke methods drop the table's own. The list is guarded by one mutex, and revoked
 * objects are released only after it is unlocked.
 */
#include "ClassObjectTable.h"

#include <dlfcn.h>

namespace mc::com {

ClassObjectTable& ClassObjectTable::Instance() {
  static auto* table = new ClassObjectTable();  // class objects may be revoked during exit
  return *table;
}

HRESULT ClassObjectTable::Register(REFCLSID clsid, IUnknown* object, DWORD context, DWORD flags, DWORD* cookie) {
  if (!object || !cookie) return E_INVALIDARG;
  object->AddRef();
  std::lock_guard<std::mutex> lock(mutex_);
  *cookie = nextCookie_++;
  entries_.push_back(Entry{clsid, object, context, flags, *cookie, false});
  return S_OK;
}

HRESULT ClassObjectTable::Revoke(DWORD cookie) {
  IUnknown* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->cookie == cookie) {
        object = it->object;
        entries_.erase(it);
        break;
      }
    }
  }
  if (!object) return CO_E_OBJNOTREG;
  object->Release();  // outside the lock: the object may call back into the runtime
  return S_OK;
}

void ClassObjectTable::RevokeInLibrary(const void* base) {
  std::vector<IUnknown*> revoked;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      Dl_info info{};
      // Matches objects whose address lies in the library's image, such as static class factories.
      // For heap objects dladdr finds no library, so they stay registered.
      if (dladdr(static_cast<void*>(it->object), &info) && info.dli_fbase == base) {
        revoked.push_back(it->object);
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (IUnknown* object : revoked) object->Release();
}

IUnknown* ClassObjectTable::Find(REFCLSID clsid, DWORD context) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : entries_) {
    // One shared context bit is enough.
    if (entry.clsid != clsid || !(entry.context & context)) continue;
    if (entry.flags == REGCLS_SINGLEUSE) {
      if (entry.used) continue;
      // The entry stays listed until revoked but is not handed out again.
      entry.used = true;
    }
    // Taken under the lock, so a revoke on another thread can't destroy the object first.
    entry.object->AddRef();
    return entry.object;
  }
  return nullptr;
}

}  // namespace mc::com
