// One named text value of an option bag.
#pragma once

#include <Com/OleAuto.h>

#include <string>

class COption {
 public:
  // Throws std::bad_alloc when the value text cannot be allocated.
  COption(LPCWSTR name, LPCWSTR value, BOOL builtIn);
  COption(const COption&) = delete;
  COption& operator=(const COption&) = delete;
  virtual ~COption();

  const std::wstring& GetName() const { return m_name; }
  BSTR GetValue() const { return m_value.bstrVal; }
  // False when the new text cannot be allocated; the old value stays then.
  bool SetValue(LPCWSTR value);
  BOOL IsBuiltIn() const { return m_builtIn; }

 private:
  std::wstring m_name;
  VARIANT m_value;  // always VT_BSTR
  BOOL m_builtIn;
};
