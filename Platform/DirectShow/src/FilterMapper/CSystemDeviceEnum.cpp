/*
 * Builds an enumerator of monikers from the instance subkeys of one category. Without the merit
 * flag each subkey is listed as it is; with it, the stored record or value of each instance is
 * consulted first. The monikers name keys only, so no filter is created here.
 */
#include "CSystemDeviceEnum.h"

#include <vector>

#include "CDeviceMoniker.h"
#include "FilterData.h"
#include "RegistryKeys.h"

CSystemDeviceEnum::CSystemDeviceEnum(LPUNKNOWN pUnk, HRESULT* phr) : CUnknown(L"System device enumerator", pUnk, phr) {}

CUnknown* WINAPI CSystemDeviceEnum::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  return new CSystemDeviceEnum(pUnk, phr);
}

STDMETHODIMP CSystemDeviceEnum::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ICreateDevEnum) return GetInterface(static_cast<ICreateDevEnum*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSystemDeviceEnum::CreateClassEnumerator(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker,
                                                      DWORD dwFlags) {
  if (!ppEnumMoniker) return E_POINTER;
  *ppEnumMoniker = nullptr;
  std::vector<IMoniker*> monikers;
  for (const std::wstring& instance : SubKeys(CategoryInstancesKey(clsidDeviceClass))) {
    if (dwFlags & CDEF_MERIT_ABOVE_DO_NOT_USE) {
      DWORD merit = 0;
      std::vector<BYTE> data;
      FilterRecord record;
      std::wstring key = InstanceKey(clsidDeviceClass, instance);
      // The merit comes from FilterData if that parses, otherwise from the Merit value. An
      // instance with neither gets MERIT_DO_NOT_USE, which the test below rejects.
      if (ReadBinary(key, L"FilterData", &data) && ParseFilterRecord(data.data(), data.size(), &record))
        merit = record.merit;
      else if (!ReadDword(key, L"Merit", &merit))
        merit = MERIT_DO_NOT_USE;
      // The limit itself is excluded: a merit must be at least MERIT_DO_NOT_USE + 1 to be listed.
      if (merit <= MERIT_DO_NOT_USE) continue;
    }
    monikers.push_back(CDeviceMoniker::Create(clsidDeviceClass, instance));
  }
  if (monikers.empty()) return S_FALSE;
  *ppEnumMoniker = NewMonikerEnumerator(monikers);
  // The enumerator has taken its own references, so these are released.
  for (IMoniker* m : monikers) m->Release();
  return S_OK;
}
