// Walks one filter category (the installed compressors) by its device monikers. Only monikers with a
// property bag count, for the count and for every index alike.
#pragma once

#include <Capturing/DSFilterBase.h>

class DSCategory : public DSObjectBase {
 public:
  explicit DSCategory(REFCLSID category);
  void Free() override;
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ~DSCategory() override;
  // A new holder owning the index-th filter, or null.
  virtual DSFilterBase* CreateFilterWrapper(int index);

  int GetCount();
  // Strings come back allocated with new[]; the caller deletes them with delete[].
  HRESULT GetFriendlyName(int index, LPWSTR* name);
  HRESULT CreateFilter(int index, IBaseFilter** filter);
  HRESULT GetDisplayName(int index, LPWSTR* name);

  REFCLSID GetCategory() const { return m_category; }

 private:
  // The index-th moniker with a property bag, with a reference; its bag too when asked for.
  IMoniker* FindMoniker(int index, IPropertyBag** bag);

  ICreateDevEnum* m_devices;
  IEnumMoniker* m_monikers;
  CLSID m_category;
};

class DSVideoCompressorCategory : public DSCategory {
 public:
  DSVideoCompressorCategory() : DSCategory(CLSID_VideoCompressorCategory) {}
};

class DSAudioCompressorCategory : public DSCategory {
 public:
  DSAudioCompressorCategory() : DSCategory(CLSID_AudioCompressorCategory) {}
};
