// A moniker naming one instance of a filter category ("@device:sw:{category}\instance").
#pragma once

#include <DirectShow/BaseClasses/CUnknown.h>

#include <string>
#include <vector>

class CDeviceMoniker : public CUnknown, public IMoniker {
 public:
  CDeviceMoniker(REFCLSID category, const std::wstring& instance, HRESULT* phr);
  static IMoniker* Create(REFCLSID category, const std::wstring& instance);
  // Parses a display name of this form; null when it is not one.
  static IMoniker* FromDisplayName(LPCOLESTR displayName, ULONG* pchEaten);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPersist / IPersistStream
  STDMETHODIMP GetClassID(CLSID* pClassID) override;
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(IStream* pStm) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IStream* pStm, BOOL fClearDirty) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pcbSize) override { return E_NOTIMPL; }

  // IMoniker: binds to the object (created by the CLSID value) or to its property bag.
  STDMETHODIMP BindToObject(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riidResult, void** ppvResult) override;
  STDMETHODIMP BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) override;
  STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** ppmkReduced) override;
  STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker** ppmkComposite) override;
  STDMETHODIMP Enum(BOOL, IEnumMoniker** ppenumMoniker) override;
  STDMETHODIMP IsEqual(IMoniker* pmkOtherMoniker) override;
  STDMETHODIMP Hash(DWORD* pdwHash) override;
  STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
  STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
  STDMETHODIMP Inverse(IMoniker** ppmk) override;
  STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker** ppmkPrefix) override;
  STDMETHODIMP RelativePathTo(IMoniker*, IMoniker** ppmkRelPath) override;
  STDMETHODIMP GetDisplayName(IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR* ppszDisplayName) override;
  STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker** ppmkOut) override;
  STDMETHODIMP IsSystemMoniker(DWORD* pdwMksys) override;

  std::wstring DisplayName() const;
  std::wstring Key() const;

 private:
  CLSID m_category;
  std::wstring m_instance;
};

// Enumerates a list of monikers.
class CEnumMonikerList : public CUnknown, public IEnumMoniker {
 public:
  CEnumMonikerList(const std::vector<IMoniker*>& monikers, size_t position, HRESULT* phr);
  ~CEnumMonikerList() override;
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP Next(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) override;
  STDMETHODIMP Skip(ULONG celt) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumMoniker** ppenum) override;

 private:
  std::vector<IMoniker*> m_monikers;
  size_t m_position;
};

// Returns a new enumerator with one reference (it takes its own references on the monikers).
IEnumMoniker* NewMonikerEnumerator(const std::vector<IMoniker*>& monikers);
