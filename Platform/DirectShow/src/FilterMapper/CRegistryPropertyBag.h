// The property bag of a device or filter instance: the values of its registry key.
#pragma once

#include <DirectShow/BaseClasses/CUnknown.h>

#include <string>

class CRegistryPropertyBag : public CUnknown, public IPropertyBag {
 public:
  CRegistryPropertyBag(const std::wstring& key, HRESULT* phr);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Strings come back as VT_BSTR, numbers as VT_I4; a missing value is E_FAIL.
  STDMETHODIMP Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) override;
  // Takes VT_BSTR and the integer types.
  STDMETHODIMP Write(LPCOLESTR pszPropName, VARIANT* pVar) override;

 private:
  std::wstring m_key;
};
