// Class objects registered by this process with CoRegisterClassObject.
#pragma once

#include "Com/Com.h"

#include <mutex>
#include <vector>

namespace mc::com {

class ClassObjectTable {
 public:
  static ClassObjectTable& Instance();

  HRESULT Register(REFCLSID clsid, IUnknown* object, DWORD context, DWORD flags, DWORD* cookie);
  HRESULT Revoke(DWORD cookie);
  // The class object for the class with one reference added; null when none serves the context.
  IUnknown* Find(REFCLSID clsid, DWORD context);
  // Revokes the class objects that live in the shared library loaded at base (before it is unloaded).
  void RevokeInLibrary(const void* base);

 private:
  struct Entry {
    CLSID clsid;
    IUnknown* object;
    DWORD context;
    DWORD flags;
    DWORD cookie;
    bool used;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  DWORD nextCookie_ = 1;
};

}  // namespace mc::com
