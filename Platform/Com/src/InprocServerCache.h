// Shared libraries loaded as in-process servers; each stays loaded until its DllCanUnloadNow allows unloading.
#pragma once

#include "Com/Com.h"

#include <map>
#include <mutex>
#include <string>

namespace mc::com {

class InprocServerCache {
 public:
  static InprocServerCache& Instance();

  // Loads the library (once) and asks its DllGetClassObject for the class object.
  HRESULT GetClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** ppv);
  // Unloads the libraries whose DllCanUnloadNow answers S_OK.
  void FreeUnused();

 private:
  struct Library {
    void* handle = nullptr;
    LPFNGETCLASSOBJECT getClassObject = nullptr;
    LPFNCANUNLOADNOW canUnloadNow = nullptr;
    int calls = 0;  // DllGetClassObject calls running now; the library is not unloaded meanwhile
  };
  std::recursive_mutex mutex_;
  std::map<std::string, Library> libraries_;
};

}  // namespace mc::com
