// Helper run by the registry tests as a second process.
//   write <subkey> <prefix> <count>   sets <count> REG_DWORD values <prefix><i> = i under HKCU\<subkey>
//   dump <subkey>                      prints every value of HKCU\<subkey> as "name type hex"
#include <Registry/Registry.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::wstring Widen(const char* text) {
  std::wstring out;
  for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
  return out;
}

int Write(const char* subKey, const char* prefix, int count) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, Widen(subKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 2;
  for (int i = 0; i < count; ++i) {
    DWORD value = static_cast<DWORD>(i);
    std::wstring name = Widen(prefix) + std::to_wstring(i);
    if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) !=
        ERROR_SUCCESS)
      return 3;
  }
  RegCloseKey(key);
  return 0;
}

int Dump(const char* subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Widen(subKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 2;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD cch = 16384, type = 0, size = 0;
    LONG status = RegEnumValueW(key, i, name, &cch, nullptr, &type, nullptr, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return 3;
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return 4;
    // Names are printed as code point numbers so that any character survives.
    for (DWORD c = 0; c < cch; ++c) std::printf("%x.", static_cast<unsigned>(name[c]));
    std::printf(" %u ", type);
    for (BYTE b : data) std::printf("%02x", b);
    std::printf("\n");
  }
  RegCloseKey(key);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "write" && argc == 5) return Write(argv[2], argv[3], std::atoi(argv[4]));
  if (command == "dump" && argc == 3) return Dump(argv[2]);
  std::fprintf(stderr, "usage: mc_reg_probe write <subkey> <prefix> <count> | dump <subkey>\n");
  return 1;
}
