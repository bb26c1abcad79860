// Registry helpers of the mapper and the device enumerator.
#pragma once

#include <DirectShow/DShow.h>
#include <Registry/Registry.h>

#include <string>
#include <vector>

std::wstring GuidText(REFGUID guid);
// "CLSID\{category}\Instance" and the key of one instance under it.
std::wstring CategoryInstancesKey(REFCLSID category);
std::wstring InstanceKey(REFCLSID category, const std::wstring& instance);
// The names of the subkeys of a key of HKEY_CLASSES_ROOT (empty when it does not exist).
std::vector<std::wstring> SubKeys(const std::wstring& key);
bool ReadString(const std::wstring& key, LPCWSTR name, std::wstring* value);
bool ReadDword(const std::wstring& key, LPCWSTR name, DWORD* value);
bool ReadBinary(const std::wstring& key, LPCWSTR name, std::vector<BYTE>* value);
HRESULT HresultFromStatus(LSTATUS status);
