/*
 * Builds registry paths for filter categories and reads subkeys and typed values below
 * HKEY_CLASSES_ROOT. The paths nest: an instance key extends the Instance key of its category. The
 * readers take such a path, hold no key open between calls, and answer false alike for a missing
 * key, a missing value and a value of another type.
 */
#include "RegistryKeys.h"

std::wstring GuidText(REFGUID guid) {
  // A braced GUID takes 38 characters and a terminator, so 40 is enough.
  WCHAR text[40];
  StringFromGUID2(guid, text, 40);
  return text;
}

std::wstring CategoryInstancesKey(REFCLSID category) { return L"CLSID\\" + GuidText(category) + L"\\Instance"; }

std::wstring InstanceKey(REFCLSID category, const std::wstring& instance) {
  return CategoryInstancesKey(category) + L"\\" + instance;
}

HRESULT HresultFromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

std::vector<std::wstring> SubKeys(const std::wstring& key) {
  std::vector<std::wstring> names;
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; i++) {
    WCHAR name[256];
    // Reset on each turn, because the call replaces the capacity with the length of the name.
    DWORD cch = 256;
    if (RegEnumKeyExW(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, cch);
  }
  RegCloseKey(h);
  return names;
}

bool ReadString(const std::wstring& key, LPCWSTR name, std::wstring* value) {
  DWORD cb = 0;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &cb) != ERROR_SUCCESS)
    return false;
  // cb counts bytes: 6 bytes give 3 + 1 = 4 characters, the last a spare zero.
  std::vector<WCHAR> buffer(cb / sizeof(WCHAR) + 1, 0);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer.data(), &cb) != ERROR_SUCCESS)
    return false;
  *value = buffer.data();
  return true;
}

bool ReadDword(const std::wstring& key, LPCWSTR name, DWORD* value) {
  DWORD cb = sizeof(DWORD);
  return RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, value, &cb) == ERROR_SUCCESS;
}

bool ReadBinary(const std::wstring& key, LPCWSTR name, std::vector<BYTE>* value) {
  DWORD cb = 0;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_BINARY, nullptr, nullptr, &cb) != ERROR_SUCCESS)
    return false;
  value->resize(cb);
  // Without data there is no buffer to pass, and an empty value still counts as read.
  if (cb == 0) return true;
  return RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_BINARY, nullptr, value->data(), &cb) ==
         ERROR_SUCCESS;
}
