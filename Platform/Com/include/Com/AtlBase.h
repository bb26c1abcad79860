// ATL-like module and threading models.
#pragma once

#include "AtlRegistrar.h"
#include "Com.h"

#include <mutex>

#define MC_ATL_MODULE_LOCAL __attribute__((visibility("hidden")))

// The module object of a program or in-process server: counts the live objects (lock count).
// Its constructor makes it the module of its binary (_pAtlModule); each shared library has its own.
class CAtlModule {
 public:
  CAtlModule() noexcept;
  virtual ~CAtlModule();
  CAtlModule(const CAtlModule&) = delete;
  CAtlModule& operator=(const CAtlModule&) = delete;

  virtual LONG Lock() noexcept;
  virtual LONG Unlock() noexcept;
  LONG GetLockCount() const noexcept;
  // S_OK when no object or server lock is alive, else S_FALSE.
  HRESULT DllCanUnloadNow() const noexcept { return GetLockCount() == 0 ? S_OK : S_FALSE; }

  // Runs a registry script with %MODULE% (the path of this binary), the module's common replacements
  // and the given ones; HKCR goes to the user's classes under per-user registration.
  // (Private to each binary, like the module path, the scripts and the per-user switch it uses.)
  MC_ATL_MODULE_LOCAL HRESULT UpdateRegistryFromScript(LPCOLESTR script, BOOL bRegister,
                                                       _ATL_REGMAP_ENTRY* pMapEntries = nullptr);
  // The same with the script registered under the id (ATL_REGISTRY_RESOURCE).
  MC_ATL_MODULE_LOCAL HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister,
                                                         _ATL_REGMAP_ENTRY* pMapEntries = nullptr);
  virtual HRESULT AddCommonRGSReplacements(CRegObject* registrar) {
    (void)registrar;
    return S_OK;
  }

  LONG m_nLockCnt = 0;
};

extern CAtlModule* _pAtlModule MC_ATL_MODULE_LOCAL;

// Per-user registration of this binary's classes (HKCR keys go to HKCU\Software\Classes).
MC_ATL_MODULE_LOCAL HRESULT AtlSetPerUserRegistration(bool perUser);
MC_ATL_MODULE_LOCAL HRESULT AtlGetPerUserRegistration(bool* perUser);
// Registry scripts of this binary by id, in place of REGISTRY resources.
MC_ATL_MODULE_LOCAL bool AtlAddRegistryScript(UINT id, LPCOLESTR script);
#define ATL_REGISTRY_RESOURCE(id, script) static const bool _atlRegistryScript##id = AtlAddRegistryScript(id, script)

class CComFakeCriticalSection {
 public:
  HRESULT Lock() noexcept { return S_OK; }
  HRESULT Unlock() noexcept { return S_OK; }
  HRESULT Init() noexcept { return S_OK; }
  HRESULT Term() noexcept { return S_OK; }
};

class CComAutoCriticalSection {
 public:
  HRESULT Lock() {
    mutex_.lock();
    return S_OK;
  }
  HRESULT Unlock() {
    mutex_.unlock();
    return S_OK;
  }

 private:
  std::recursive_mutex mutex_;
};
typedef CComAutoCriticalSection CComCriticalSection;

// Holds a lock of anything with Lock/Unlock for its scope.
template <class T>
class CComCritSecLock {
 public:
  explicit CComCritSecLock(T& cs, bool initialLock = true) : cs_(cs) {
    if (initialLock) Lock();
  }
  ~CComCritSecLock() {
    if (locked_) cs_.Unlock();
  }
  CComCritSecLock(const CComCritSecLock&) = delete;
  CComCritSecLock& operator=(const CComCritSecLock&) = delete;
  void Lock() {
    cs_.Lock();
    locked_ = true;
  }
  void Unlock() {
    cs_.Unlock();
    locked_ = false;
  }

 private:
  T& cs_;
  bool locked_ = false;
};

class CComSingleThreadModel {
 public:
  static ULONG Increment(LONG* p) noexcept { return static_cast<ULONG>(++*p); }
  static ULONG Decrement(LONG* p) noexcept { return static_cast<ULONG>(--*p); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
  typedef CComSingleThreadModel ThreadModelNoCS;
};

class CComMultiThreadModel {
 public:
  static ULONG Increment(LONG* p) noexcept { return static_cast<ULONG>(__atomic_add_fetch(p, 1, __ATOMIC_ACQ_REL)); }
  static ULONG Decrement(LONG* p) noexcept { return static_cast<ULONG>(__atomic_sub_fetch(p, 1, __ATOMIC_ACQ_REL)); }
  typedef CComAutoCriticalSection AutoCriticalSection;
  typedef CComAutoCriticalSection CriticalSection;
  typedef CComMultiThreadModel ThreadModelNoCS;
};

class CComMultiThreadModelNoCS {
 public:
  static ULONG Increment(LONG* p) noexcept { return CComMultiThreadModel::Increment(p); }
  static ULONG Decrement(LONG* p) noexcept { return CComMultiThreadModel::Decrement(p); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
  typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

typedef CComMultiThreadModel CComObjectThreadModel;
typedef CComMultiThreadModel CComGlobalsThreadModel;
