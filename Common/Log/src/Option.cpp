/*
 * Holds one named option whose value is a BSTR owned by a VARIANT; null text is stored as an empty
 * string.
 */
#include <Log/Option.h>

#include <new>

COption::COption(LPCWSTR name, LPCWSTR value, BOOL builtIn) : m_name(name ? name : L""), m_builtIn(builtIn) {
  VariantInit(&m_value);
  BSTR text = SysAllocString(value ? value : L"");
  if (!text) throw std::bad_alloc();
  m_value.vt = VT_BSTR;
  m_value.bstrVal = text;
}

COption::~COption() { VariantClear(&m_value); }

bool COption::SetValue(LPCWSTR value) {
  // The new text is allocated before the old one is freed, so a failure leaves the value unchanged
  // and the option's own text may be passed in.
  BSTR text = SysAllocString(value ? value : L"");
  if (!text) return false;
  VariantClear(&m_value);
  m_value.vt = VT_BSTR;
  m_value.bstrVal = text;
  return true;
}
