// ProgIDs: readable class names registered under HKEY_CLASSES_ROOT.
#include "Com/Com.h"

#include <Registry/Registry.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// The default string value of HKEY_CLASSES_ROOT\<key>; false when there is none.
bool ReadDefault(const std::wstring& key, std::wstring& text) {
  DWORD size = 0;
  // The first call only asks for the size in bytes, the second fetches the text. If the value
  // grows in between, the second call fails and so does the lookup.
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return false;
  // The extra element is zero and leaves room for a terminator.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buffer.data(), &size) !=
      ERROR_SUCCESS)
    return false;
  text = buffer.data();
  return true;
}

}  // namespace

extern "C" {

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  // Text in braces is taken as a CLSID itself, without a registry lookup.
  if (lpszProgID[0] == L'{') return CLSIDFromString(lpszProgID, lpclsid);
  std::wstring text;
  // A backslash would lead to a deeper key than the class name. "Foo.Bar" is looked up as
  // "Foo.Bar\CLSID".
  if (!*lpszProgID || std::wcschr(lpszProgID, L'\\') || !ReadDefault(std::wstring(lpszProgID) + L"\\CLSID", text))
    return CO_E_CLASSSTRING;
  return CLSIDFromString(text.c_str(), lpclsid);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  // The text form needs 39 characters with its terminator.
  wchar_t clsidText[40];
  StringFromGUID2(clsid, clsidText, 40);
  std::wstring progId;
  // An empty name counts as not registered.
  if (!ReadDefault(std::wstring(L"CLSID\\") + clsidText + L"\\ProgID", progId) || progId.empty())
    return REGDB_E_CLASSNOTREG;
  // The caller frees this copy with CoTaskMemFree; on failure the output stays null.
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((progId.size() + 1) * sizeof(OLECHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::wmemcpy(copy, progId.c_str(), progId.size() + 1);
  *lplpszProgID = copy;
  return S_OK;
}

}  // extern "C"
