#include "InprocServerCache.h"

#include "ClassObjectTable.h"

#include <dlfcn.h>
#include <vector>

namespace mc::com {

InprocServerCache& InprocServerCache::Instance() {
  static auto* cache = new InprocServerCache();  // libraries stay loaded until exit
  return *cache;
}

HRESULT InprocServerCache::GetClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** ppv) {
  LPFNGETCLASSOBJECT getClassObject = nullptr;
  Library* library = nullptr;
  {
    // Loading runs the library's initialisers, which may create objects themselves: the lock is recursive.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = libraries_.find(path);
    if (it == libraries_.end()) {
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) return CO_E_DLLNOTFOUND;
      auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
      if (!get) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
      }
      Library fresh;
      fresh.handle = handle;
      fresh.getClassObject = get;
      fresh.canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(handle, "DllCanUnloadNow"));
      it = libraries_.emplace(path, fresh).first;
    }
    library = &it->second;
    ++library->calls;
    getClassObject = library->getClassObject;
  }
  HRESULT hr = getClassObject(clsid, iid, ppv);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  --library->calls;  // std::map nodes are stable while the entry exists
  return hr;
}

void InprocServerCache::FreeUnused() {
  std::vector<void*> unload;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto it = libraries_.begin(); it != libraries_.end();) {
      Library& library = it->second;
      if (library.calls == 0 && library.canUnloadNow && library.canUnloadNow() == S_OK) {
        unload.push_back(library.handle);
        it = libraries_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (void* handle : unload) {
    // Class objects the library registered in this process would outlive its code.
    Dl_info info{};
    void* entry = dlsym(handle, "DllGetClassObject");
    if (entry && dladdr(entry, &info)) ClassObjectTable::Instance().RevokeInLibrary(info.dli_fbase);
    dlclose(handle);
  }
}

}  // namespace mc::com
