#include "Com/Atl.h"

#include "ComInternal.h"

CAtlModule* _pAtlModule = nullptr;

CAtlModule::CAtlModule() noexcept { _pAtlModule = this; }

CAtlModule::~CAtlModule() {
  if (_pAtlModule == this) _pAtlModule = nullptr;
}

LONG CAtlModule::Lock() noexcept { return __atomic_add_fetch(&m_nLockCnt, 1, __ATOMIC_ACQ_REL); }

LONG CAtlModule::Unlock() noexcept { return __atomic_sub_fetch(&m_nLockCnt, 1, __ATOMIC_ACQ_REL); }

LONG CAtlModule::GetLockCount() const noexcept { return __atomic_load_n(&m_nLockCnt, __ATOMIC_ACQUIRE); }

HRESULT CComObjectRootBase::InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* entries, REFIID iid,
                                                   void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!pThis || !entries) return E_NOINTERFACE;
  const bool identity = iid == IID_IUnknown;
  for (const _ATL_INTMAP_ENTRY* entry = entries; entry->piid || entry->chain; ++entry) {
    if (entry->cast && (identity || *entry->piid == iid)) {
      IUnknown* unknown = entry->cast(pThis);
      unknown->AddRef();
      *ppv = unknown;
      return S_OK;
    }
    if (entry->chain) {
      HRESULT hr = entry->chain(pThis, iid, ppv);
      if (SUCCEEDED(hr) || identity) return hr;
    }
  }
  return E_NOINTERFACE;
}

CComBSTR::CComBSTR(const char* text) {
  if (!text) return;
  const std::wstring wide = mc::com::Utf8ToWide(text);
  m_str = SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
}
