// Registry hive files from outside: the text is parsed, written back and parsed again (which must give
// the same tree), and read through the registry calls as the user's and the machine's hive.
#include "FuzzSupport.h"

#include "RegKeyNode.h"

#include <Registry/Registry.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using mc::registry::RegKeyNode;

// Visits the key's values and subkeys through the registry calls; budget bounds the keys visited.
void Walk(HKEY key, int& budget) {
  if (--budget < 0) return;
  DWORD subkeys = 0, values = 0, longestKey = 0, longestValueName = 0, longestData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestKey, nullptr, &values, &longestValueName,
                       &longestData, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  for (DWORD i = 0;; ++i) {
    std::vector<wchar_t> name(longestValueName + 1);
    DWORD length = static_cast<DWORD>(name.size()), type = 0, size = 0;
    if (RegEnumValueW(key, i, name.data(), &length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    FUZZ_CHECK(size <= longestData);
    std::vector<BYTE> data(size + 1);
    DWORD got = size;
    // A name holding a zero (which only a hive file can give) is cut short by the calls that take names.
    const bool reachable = std::wcslen(name.data()) == length;
    FUZZ_CHECK(RegQueryValueExW(key, name.data(), nullptr, &type, data.data(), &got) == ERROR_SUCCESS || !reachable);
    DWORD small = size / 2;
    RegQueryValueExW(key, name.data(), nullptr, &type, data.data(), &small);
    DWORD needed = 0;
    if (RegGetValueW(key, nullptr, name.data(), RRF_RT_ANY, &type, nullptr, &needed) == ERROR_SUCCESS) {
      std::vector<BYTE> converted(needed + 2);
      DWORD capacity = needed;
      RegGetValueW(key, nullptr, name.data(), RRF_RT_ANY, &type, converted.data(), &capacity);
    }
  }
  for (DWORD i = 0; i < subkeys; ++i) {
    std::vector<wchar_t> name(longestKey + 1);
    DWORD length = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name.data(), 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    Walk(child, budget);
    RegCloseKey(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("MC_REGISTRY_DIR", fuzz::ScratchFolder().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<RegKeyNode> parsed = RegKeyNode::Parse(text);
  if (parsed) {
    const std::string written = parsed->Serialize();
    std::unique_ptr<RegKeyNode> again = RegKeyNode::Parse(written);
    FUZZ_CHECK(again != nullptr);
    FUZZ_CHECK(again->Serialize() == written);
  }

  fuzz::WriteFile(fuzz::ScratchFolder() + "/HKEY_CURRENT_USER.hive", data, size);
  fuzz::WriteFile(fuzz::ScratchFolder() + "/HKEY_LOCAL_MACHINE.hive", data, size);
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) {
    int budget = 200;
    Walk(root, budget);
  }
  return 0;
}
