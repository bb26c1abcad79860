/*
 * Exposes the values of one registry key under HKEY_CLASSES_ROOT as COM properties. The key path
 * is fixed at construction, and each Read or Write goes straight to the registry without caching.
 */
#include "CRegistryPropertyBag.h"

#include "RegistryKeys.h"

#include <cwchar>

CRegistryPropertyBag::CRegistryPropertyBag(const std::wstring& key, HRESULT* phr)
    : CUnknown(L"Registry property bag", nullptr, phr), m_key(key) {}

STDMETHODIMP CRegistryPropertyBag::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPropertyBag) return GetInterface(static_cast<IPropertyBag*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CRegistryPropertyBag::Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog*) {
  if (!pszPropName || !pVar) return E_POINTER;
  std::wstring text;
  // The string form is tried first, and the number form only when that fails.
  if (ReadString(m_key, pszPropName, &text)) {
    BSTR b = SysAllocString(text.c_str());
    if (!b) return E_OUTOFMEMORY;
    // The old content is freed only once the new string exists, so running out of memory leaves
    // pVar unchanged. The caller must pass an initialized VARIANT, since VariantClear acts on its
    // current type.
    VariantClear(pVar);
    pVar->vt = VT_BSTR;
    pVar->bstrVal = b;
    return S_OK;
  }
  DWORD number = 0;
  if (ReadDword(m_key, pszPropName, &number)) {
    VariantClear(pVar);
    pVar->vt = VT_I4;
    // The bits are kept, so a stored 0x80000000 reads back as -2147483648.
    pVar->lVal = static_cast<LONG>(number);
    return S_OK;
  }
  return E_FAIL;
}

STDMETHODIMP CRegistryPropertyBag::Write(LPCOLESTR pszPropName, VARIANT* pVar) {
  if (!pszPropName || !pVar) return E_POINTER;
  LSTATUS status;
  if (pVar->vt == VT_BSTR) {
    const WCHAR* text = pVar->bstrVal ? pVar->bstrVal : L"";
    status = RegSetKeyValueW(HKEY_CLASSES_ROOT, m_key.c_str(), pszPropName, REG_SZ, text,
                             static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(WCHAR)));
  } else {
    // Anything but a BSTR is converted to VT_I4 in a local copy; a value that cannot be converted
    // returns the error before the registry is touched.
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = VariantChangeType(&v, pVar, 0, VT_I4);
    if (FAILED(hr)) return hr;
    DWORD number = static_cast<DWORD>(v.lVal);
    status = RegSetKeyValueW(HKEY_CLASSES_ROOT, m_key.c_str(), pszPropName, REG_DWORD, &number, sizeof(number));
  }
  return HresultFromStatus(status);
}
