/*
 * Drives the registry functions through their public calls and checks status codes, returned sizes
 * and stored data. A fixture member points the registry at a new temporary folder before a test
 * body runs, so tests can expect their keys to be new and counts to be exact. The fixture's
 * helpers create keys and move strings in and out, while the calls under test are mostly made
 * directly. Handles are raw, so test bodies close them by hand.
 */
#include <Registry/Registry.h>

#include "TempRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so the redirection is in place before
  // the body starts and undone after it ends.
  mc::test::TempRegistry registry_;

  // Uses EXPECT because ASSERT cannot return from a function with a result. A failed create is
  // therefore recorded and the test goes on with whatever handle came back. A null disposition
  // means the caller doesn't care whether the key was new.
  HKEY Create(HKEY root, const wchar_t* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition));
    return key;
  }
  // The size is in bytes and includes the terminator: "x" is stored as 2 * sizeof(wchar_t) bytes.
  // A failed ASSERT leaves only this helper, not the calling test.
  static void SetString(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
  }
  // Any failed query gives "<missing>", including a value too long for the 256 characters, so keep
  // test texts short. The zero-filled buffer also ends a shorter text that was stored without a
  // terminator.
  static std::wstring GetString(HKEY key, const wchar_t* name) {
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
      return L"<missing>";
    return buffer;
  }
};

TEST_F(RegistryTest, QueryReportsSizesAndShortBuffers) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Mattecraft");
  SetString(key, L"InstalledIn", L"/opt/mattecraft");
  // 15 characters and the terminator, so 16 * sizeof(wchar_t) bytes.
  const DWORD needed = static_cast<DWORD>((std::wcslen(L"/opt/mattecraft") + 1) * sizeof(wchar_t));

  DWORD type = 0, size = 0;
  // With a null data pointer the call succeeds and only reports type and size.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"InstalledIn", nullptr, &type, nullptr, &size));
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ(needed, size);

  wchar_t small[4];
  size = sizeof small;
  // size goes in as the buffer's capacity and comes back as the full need, so a caller can
  // allocate and retry.
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key, L"InstalledIn", nullptr, &type, reinterpret_cast<BYTE*>(small), &size));
  EXPECT_EQ(needed, size);

  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, L"Missing", nullptr, &type, nullptr, &size));
  BYTE data[4];
  // A data buffer without a size pointer is refused, since its capacity would be unknown.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(key, L"InstalledIn", nullptr, &type, data, nullptr));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirSpelling) {
  DWORD disposition = 0;
  HKEY key = Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mattecraft", &disposition);
  EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
  SetString(key, L"VirtualSetsFolder", L"/data/sets");
  RegCloseKey(key);

  // The same path in other capitals must reach the existing key; the disposition is what tells
  // opening from creating.
  HKEY again = Create(HKEY_LOCAL_MACHINE, L"software\\MATTECRAFT", &disposition);
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  EXPECT_EQ(L"/data/sets", GetString(again, L"virtualsetsfolder"));
  SetString(again, L"VIRTUALSETSFOLDER", L"/other");  // replaces, keeps the first spelling
  RegCloseKey(again);

  HKEY software = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &software));
  wchar_t name[64];
  DWORD cch = 64;
  // Index 0 is enough because this is the only subkey made under Software. The name must be the
  // spelling used at creation, not the later MATTECRAFT.
  ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExW(software, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(std::wstring(L"Mattecraft"), name);
  RegCloseKey(software);

  HKEY opened = nullptr;
  // Leading, doubled and trailing backslashes must not count as empty key names.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"\\Software\\\\Mattecraft\\", 0, KEY_READ, &opened));
  cch = 64;
  DWORD type = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumValueW(opened, 0, name, &cch, nullptr, &type, nullptr, nullptr));
  EXPECT_EQ(std::wstring(L"VirtualSetsFolder"), name);
  EXPECT_EQ(L"/other", GetString(opened, L"VirtualSetsFolder"));
  // opened holds a valid handle before this call, so the null check below proves that a failed
  // open clears the output.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Nothing", 0, KEY_READ, &opened));
  EXPECT_EQ(nullptr, opened);
}

TEST_F(RegistryTest, EnumeratesSubkeysSortedAndValuesInOrder) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Enum");
  // Created out of order, so the sorted result cannot come from creation order.
  for (const wchar_t* sub : {L"beta", L"Alpha", L"gamma"}) RegCloseKey(Create(key, sub));
  const DWORD one = 1;
  // Sorting would give Eta, theta, zeta; the expected list keeps the order of setting instead.
  for (const wchar_t* value : {L"zeta", L"Eta", L"theta"})
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));

  std::vector<std::wstring> keys, values;
  wchar_t name[64];
  DWORD cch;
  for (DWORD i = 0;; ++i) {
    // cch is the capacity with the terminator on entry and the length without it on return.
    // Without this reset, the second round would offer only the length of the first name.
    cch = 64;
    FILETIME written{};
    LONG status = RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, &written);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(ERROR_SUCCESS, status);
    // The high half counts steps of 2^32 * 100 ns, about 429 seconds, since 1601, so a real write
    // time cannot leave it zero.
    EXPECT_NE(0u, written.dwHighDateTime);
    keys.emplace_back(name, cch);
  }
  for (DWORD i = 0;; ++i) {
    cch = 64;
    LONG status = RegEnumValueW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(ERROR_SUCCESS, status);
    values.emplace_back(name, cch);
  }
  EXPECT_EQ((std::vector<std::wstring>{L"Alpha", L"beta", L"gamma"}), keys);
  EXPECT_EQ((std::vector<std::wstring>{L"zeta", L"Eta", L"theta"}), values);

  cch = 5;  // "Alpha" needs six characters with the terminator
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));

  DWORD subKeys = 0, maxSubKey = 0, valueCount = 0, maxValueName = 0, maxValue = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                                            &valueCount, &maxValueName, &maxValue, nullptr, nullptr));
  EXPECT_EQ(3u, subKeys);
  // Name lengths leave out the terminator: "Alpha" counts 5, so a buffer for it needs 6
  // characters.
  EXPECT_EQ(5u, maxSubKey);
  EXPECT_EQ(3u, valueCount);
  EXPECT_EQ(5u, maxValueName);
  // The longest data is counted in bytes, here one DWORD.
  EXPECT_EQ(4u, maxValue);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeletionRules) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Del");
  RegCloseKey(Create(key, L"Parent\\Child"));
  SetString(key, L"v", L"x");

  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(key, L"Parent"));  // still has a subkey
  // The child has to go first; only then can the parent be deleted, here under another spelling.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(key, L"Parent\\Child"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(key, L"parent"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(key, L"Parent"));

  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, L"V"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key, L"v"));

  HKEY deep = Create(key, L"A\\B\\C");
  SetString(key, L"kept", L"y");
  // Removes A, B and C although a handle to C is still open; that handle then reports the
  // deletion.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(key, L"A"));
  EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExW(deep, L"x", 0, REG_SZ, nullptr, 0));  // its key is gone
  RegCloseKey(deep);
  EXPECT_EQ(L"y", GetString(key, L"kept"));

  RegCloseKey(Create(key, L"Other"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(key, nullptr));  // empties the key itself
  // Starting at 9 makes sure the zeros below were written by the call.
  DWORD subKeys = 9, values = 9;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0u, subKeys);
  EXPECT_EQ(0u, values);
  // An empty path means the root itself, which cannot be deleted.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_CURRENT_USER, L""));
  RegCloseKey(key);
}

TEST_F(RegistryTest, HandlesAndAccessRights) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Rights");
  RegCloseKey(key);
  HKEY readOnly = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Rights", 0, KEY_READ, &readOnly));
  const DWORD v = 7;
  // Rights are fixed when a handle is opened: KEY_READ refuses a write even though the same user
  // created the key.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExW(readOnly, L"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(readOnly));
  // No key is opened between the two closes, so the old handle value cannot have been given out
  // again.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(readOnly));
  DWORD size = 0;
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExW(readOnly, L"x", nullptr, nullptr, nullptr, &size));
  // Predefined roots are not opened by the caller, yet closing one reports success.
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));
}

TEST_F(RegistryTest, ClassesRootMergesUserOverMachineAndWritesToMachine) {
  HKEY machine = Create(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.set");
  SetString(machine, L"", L"Mattecraft.Project");
  SetString(machine, L"Content Type", L"text/xml");
  RegCloseKey(Create(machine, L"DefaultIcon"));
  // Both branches set the default value but only the machine's has Content Type, so the reads
  // below show both precedence and fallback.
  HKEY user = Create(HKEY_CURRENT_USER, L"Software\\Classes\\.set");
  SetString(user, L"", L"User.Project");
  RegCloseKey(Create(user, L"ShellEx"));

  HKEY merged = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, L".SET", 0, KEY_ALL_ACCESS, &merged));
  EXPECT_EQ(L"User.Project", GetString(merged, nullptr));
  EXPECT_EQ(L"text/xml", GetString(merged, L"Content Type"));
  DWORD subKeys = 0, values = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(merged, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr));
  // DefaultIcon from the machine and ShellEx from the user make 2.
  EXPECT_EQ(2u, subKeys);
  // The default value exists in both branches but counts once; with Content Type that makes 2.
  EXPECT_EQ(2u, values);

  // The user branch has this key too, and the write must still land in the machine branch.
  SetString(merged, L"PerceivedType", L"document");
  EXPECT_EQ(L"document", GetString(machine, L"PerceivedType"));
  EXPECT_EQ(L"<missing>", GetString(user, L"PerceivedType"));

  HKEY command = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Mattecraft.Project\\Shell\\Open\\Command", 0, nullptr,
                                           0, KEY_ALL_ACCESS, nullptr, &command, nullptr));
  SetString(command, nullptr, L"mattecraft /file:\"%1\"");
  RegCloseKey(command);
  HKEY check = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Mattecraft.Project\\Shell\\Open\\Command",
                                         0, KEY_READ, &check));
  RegCloseKey(check);

  // A copy left in either branch would still be found by the open below, so the delete has to
  // clear both.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, L".set"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CLASSES_ROOT, L".set", 0, KEY_READ, &check));
  RegCloseKey(merged);
  RegCloseKey(machine);
  RegCloseKey(user);
}

TEST_F(RegistryTest, GetValueChecksTypesExpandsAndTerminates) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Get");
  setenv("MC_REG_TEST_ROOT", "/srv/mc", 1);
  SetString(key, L"Path", L"%MC_REG_TEST_ROOT%/bin", REG_EXPAND_SZ);
  const wchar_t raw[3] = {L'a', L'b', L'c'};  // stored without a terminator
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw), sizeof raw));
  const DWORD number = 42;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4));

  wchar_t text[64];
  DWORD size = sizeof text, type = 0;
  // The stored type is REG_EXPAND_SZ, but once expanded the text passes the REG_SZ filter and is
  // reported as REG_SZ.
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, L"Get", L"Path", RRF_RT_REG_SZ, &type, text, &size));
  EXPECT_EQ(std::wstring(L"/srv/mc/bin"), text);
  EXPECT_EQ(REG_SZ, type);
  // The call before replaced size with the bytes it used, so the capacity is set again.
  size = sizeof text;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key, nullptr, L"Path", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, text, &size));
  EXPECT_EQ(std::wstring(L"%MC_REG_TEST_ROOT%/bin"), text);
  size = sizeof text;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key, nullptr, L"Raw", RRF_RT_REG_SZ, nullptr, text, &size));
  EXPECT_EQ(std::wstring(L"abc"), text);
  // Three stored characters plus the terminator added on reading.
  EXPECT_EQ(4 * sizeof(wchar_t), size);

  DWORD read = 0;
  size = sizeof read;
  EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(key, nullptr, L"Number", RRF_RT_DWORD, nullptr, &read, &size));
  EXPECT_EQ(42u, read);
  size = sizeof text;
  // A type outside the filter is refused, not converted to text.
  EXPECT_EQ(ERROR_UNSUPPORTED_TYPE, RegGetValueW(key, nullptr, L"Number", RRF_RT_REG_SZ, nullptr, text, &size));
  unsetenv("MC_REG_TEST_ROOT");
  RegCloseKey(key);
}

}  // namespace
