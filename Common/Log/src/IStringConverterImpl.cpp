/*
 * Converts between text and numbers or booleans for COM callers, leaving most parsing and
 * formatting to the string helpers and returning text as a newly allocated BSTR.
 */
#include <Log/IStringConverterImpl.h>

#include <cwchar>

namespace {

// The caller owns the BSTR. An empty string gives a non-null BSTR of length zero, so null means
// that memory ran out.
HRESULT ReturnText(const std::wstring& value, BSTR* text) {
  *text = SysAllocStringLen(value.c_str(), static_cast<UINT>(value.size()));
  return *text ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// Reads the leading number and ignores what follows, so "12 mm" gives 12; null, empty or
// non-numeric text gives 0 with S_OK.
STDMETHODIMP IStringConverterImpl::ToDouble(LPCWSTR text, double* value) {
  if (!value) return E_POINTER;
  *value = (text && *text) ? std::wcstod(text, nullptr) : 0.0;
  return S_OK;
}

STDMETHODIMP IStringConverterImpl::ToLong(LPCWSTR text, LONG* value) {
  if (!value) return E_POINTER;
  *value = StringToLong(text);
  return S_OK;
}

STDMETHODIMP IStringConverterImpl::ToBool(LPCWSTR text, VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = StringToBool(text) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP IStringConverterImpl::FromLong(LONG value, BSTR* text) {
  if (!text) return E_POINTER;
  return ReturnText(LongToString(value), text);
}

STDMETHODIMP IStringConverterImpl::FromDouble(double value, BSTR* text) {
  if (!text) return E_POINTER;
  return ReturnText(DoubleToString(value), text);
}

STDMETHODIMP IStringConverterImpl::FromBool(VARIANT_BOOL value, BSTR* text) {
  if (!text) return E_POINTER;
  return ReturnText(BoolToString(value), text);
}
