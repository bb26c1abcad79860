// Registry scripts run by the registrar, and per-user registration of the test server.
#include <Com/Atl.h>
#include <Registry/Registry.h>

#include "ChildProcess.h"
#include "TempRegistry.h"
#include "TestInterfaces.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mc::test::RunChild;

// The shape of a shell extension's registration: AppID, ProgIDs, class and file-type handlers.
const wchar_t kScript[] =
    L"HKCR\n"
    L"{\n"
    L"  MCShell.ThumbnailProvider.1 = s 'ThumbnailProvider Class'\n"
    L"  {\n"
    L"    CLSID = s '%CLSID%'\n"
    L"  }\n"
    L"  NoRemove CLSID\n"
    L"  {\n"
    L"    ForceRemove %CLSID% = s 'ThumbnailProvider Class'\n"
    L"    {\n"
    L"      ProgID = s 'MCShell.ThumbnailProvider.1'\n"
    L"      'Programmable'\n"
    L"      InprocServer32 = s '%MODULE%'\n"
    L"      {\n"
    L"        val ThreadingModel = s 'Apartment'\n"
    L"      }\n"
    L"    }\n"
    L"  }\n"
    L"  NoRemove .set\n"
    L"  {\n"
    L"    NoRemove ShellEx\n"
    L"    {\n"
    L"      ForceRemove {E357FCCD-A995-4576-B01F-234630154E96} = s '%CLSID%'\n"
    L"    }\n"
    L"  }\n"
    L"}\n"
    L"HKLM { NoRemove SOFTWARE { NoRemove Mattecraft { val Numbers = d '0x10' val Big = q '4294967296' "
    L"val Bytes = b '01FF' val List = m 'a\\0b' val Quote = s 'it''s %% done' } } }\n";

class RegistrarTest : public ::testing::Test {
 protected:
  // A value of whatever type is read as text, so this suits string values. A value that is absent
  // or too long for the buffer gives the marker, which keeps it apart from an empty string.
  static std::wstring Text(HKEY root, const wchar_t* key, const wchar_t* value) {
    wchar_t buffer[512];
    DWORD size = sizeof buffer;
    if (RegGetValueW(root, key, value, RRF_RT_ANY, nullptr, buffer, &size) != ERROR_SUCCESS) return L"<missing>";
    return buffer;
  }
  static bool KeyExists(HKEY root, const wchar_t* key) {
    HKEY hk = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &hk) != ERROR_SUCCESS) return false;
    RegCloseKey(hk);
    return true;
  }
  // The names are given without percent signs. Both must be set before the script runs, since a
  // script with an unknown name is refused.
  void Prepare(CRegObject& registrar) {
    registrar.AddReplacement(L"CLSID", L"{B737B95C-66DC-4541-80ED-2DCBB0711A9C}");
    registrar.AddReplacement(L"MODULE", L"/opt/mc/MCShell.so");
  }
  mc::test::TempRegistry registry_;
};

TEST_F(RegistrarTest, RegistersAndRemovesWhatTheScriptNames) {
  CRegObject registrar;
  Prepare(registrar);
  // A key the script will replace whole and one outside the script.
  RegSetKeyValueW(HKEY_CLASSES_ROOT, L"CLSID\\{B737B95C-66DC-4541-80ED-2DCBB0711A9C}\\Stale", nullptr, REG_SZ, L"", 4);
  // The size covers the 8 characters of the text and its terminator.
  RegSetKeyValueW(HKEY_CLASSES_ROOT, L".set", L"Content Type", REG_SZ, L"text/xml", 9 * sizeof(wchar_t));
  ASSERT_EQ(S_OK, registrar.StringRegister(kScript));

  const wchar_t* clsidKey = L"CLSID\\{B737B95C-66DC-4541-80ED-2DCBB0711A9C}";
  EXPECT_EQ(L"ThumbnailProvider Class", Text(HKEY_CLASSES_ROOT, clsidKey, nullptr));
  // ForceRemove deletes the key with its subkeys before creating it again, so leftovers of an
  // earlier registration disappear.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\{B737B95C-66DC-4541-80ED-2DCBB0711A9C}\\Stale"));
  // A name without a value still creates its key.
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\{B737B95C-66DC-4541-80ED-2DCBB0711A9C}\\Programmable"));
  EXPECT_EQ(L"/opt/mc/MCShell.so",
            Text(HKEY_CLASSES_ROOT, L"CLSID\\{B737B95C-66DC-4541-80ED-2DCBB0711A9C}\\InprocServer32", nullptr));
  EXPECT_EQ(L"Apartment", Text(HKEY_CLASSES_ROOT, L"CLSID\\{B737B95C-66DC-4541-80ED-2DCBB0711A9C}\\InprocServer32",
                                L"ThreadingModel"));
  EXPECT_EQ(L"{B737B95C-66DC-4541-80ED-2DCBB0711A9C}",
            Text(HKEY_CLASSES_ROOT, L".set\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}", nullptr));
  // Inside quoted text, two quotes stand for one and two percent signs for one.
  EXPECT_EQ(L"it's % done", Text(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mattecraft", L"Quote"));
  DWORD number = 0, size = sizeof number;
  EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mattecraft", L"Numbers", RRF_RT_REG_DWORD,
                                        nullptr, &number, &size));
  // The script writes the number as 0x10, so the hexadecimal prefix is understood.
  EXPECT_EQ(16u, number);
  BYTE bytes[4];
  size = sizeof bytes;
  DWORD type = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mattecraft", L"Bytes", RRF_RT_ANY, &type, bytes,
                                        &size));
  EXPECT_EQ(REG_BINARY, type);
  // Two hex digits make one byte: 01FF becomes 01 and FF. The buffer is larger than that, so the
  // size is a real check.
  EXPECT_EQ(2u, size);
  EXPECT_EQ(0xFF, bytes[1]);
  wchar_t list[8];
  size = sizeof list;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mattecraft", L"List", RRF_RT_REG_MULTI_SZ,
                                        nullptr, list, &size));
  // The script separates strings with a backslash and a zero. In memory this gives a, 0, b, 0, 0,
  // which puts b at index 2.
  EXPECT_EQ(5 * sizeof(wchar_t), size);  // "a", "b" and the closing empty string
  EXPECT_EQ(L'b', list[2]);

  ASSERT_EQ(S_OK, registrar.StringUnregister(kScript));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, clsidKey));
  // This key has no NoRemove, so it is deleted together with its CLSID subkey.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"MCShell.ThumbnailProvider.1"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".set\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L".set\\ShellEx"));  // NoRemove
  // The script does not name this value, and its key is marked NoRemove, so it survives both runs.
  EXPECT_EQ(L"text/xml", Text(HKEY_CLASSES_ROOT, L".set", L"Content Type"));
  EXPECT_EQ(L"<missing>", Text(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mattecraft", L"Quote"));  // listed values go
  // Removing the listed values does not remove the NoRemove key that held them.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mattecraft"));
  // Unregistering is repeatable: keys and values that are already gone are not an error.
  EXPECT_EQ(S_OK, registrar.StringUnregister(kScript));  // nothing left to remove
}

TEST_F(RegistrarTest, MalformedScriptsChangeNothing) {
  // In the last script the first block is valid and the error comes in the second. That First is
  // not created shows that the whole script is checked before anything is written.
  const wchar_t* scripts[] = {
      L"HKCR { Key = s 'unterminated }",
      L"HKCR { Key { }",
      L"HKXX { Key }",
      L"HKCR { Key = x 'type' }",
      L"HKCR { Key = d 'notanumber' }",
      L"HKCR { Key { val = s 'x' } }",
      L"HKCR { Key = s '%UNKNOWN%' }",
      L"HKCR { First } HKCR { Second = b '0' }",
  };
  for (const wchar_t* script : scripts) {
    SCOPED_TRACE(std::string(script, script + std::wcslen(script)));
    // A new registrar without replacements for each script, so %UNKNOWN% cannot be resolved and no
    // state carries over.
    CRegObject registrar;
    EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringRegister(script));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Key"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"First"));
  }
}

TEST_F(RegistrarTest, PerUserClassesGoUnderTheUsersKey) {
  CRegObject registrar;
  Prepare(registrar);
  // Sends the script's HKCR block to the user's Software\Classes. It has to be set before
  // registering, and it stays set, so the unregistration below looks in the same place.
  registrar.SetPerUserClasses(true);
  ASSERT_EQ(S_OK, registrar.StringRegister(kScript));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{B737B95C-66DC-4541-80ED-2DCBB0711A9C}"));
  // Nothing may reach the machine-wide classes. The merged view alone could not show this, as it
  // would contain the class either way.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\{B737B95C-66DC-4541-80ED-2DCBB0711A9C}"));  // merged view
  ASSERT_EQ(S_OK, registrar.StringUnregister(kScript));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{B737B95C-66DC-4541-80ED-2DCBB0711A9C}"));
}

TEST_F(RegistrarTest, ServerModuleRegistersForTheUserThroughDllInstall) {
  // /n leaves out the ordinary registration and /i:user passes "user" to DllInstall, so the
  // library itself chooses the per-user location.
  ASSERT_EQ(0, RunChild({MC_REGSVR, "/s", "/n", "/i:user", MC_TEST_SERVER}).exitCode);
  wchar_t clsid[40];
  StringFromGUID2(CLSID_McTestCounter, clsid, 40);
  const std::wstring userKey = std::wstring(L"Software\\Classes\\CLSID\\") + clsid + L"\\InprocServer32";
  EXPECT_EQ(L"Both", Text(HKEY_CURRENT_USER, userKey.c_str(), L"ThreadingModel"));
  EXPECT_EQ(L"McTestServer",
            Text(HKEY_CURRENT_USER, L"Software\\Classes\\AppID\\{6E1A2F40-3C55-4B8E-9D21-7A0B5C3E1F20}", nullptr));
  // Even the parent key is absent, so the server wrote no machine-wide class entry at all.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes"));

  ASSERT_EQ(S_OK, CoInitialize(nullptr));
  ITestCounter* counter = nullptr;
  // Creation finds the class through the user's entries. An expectation rather than an assertion
  // lets the test go on after a failure and reach CoUninitialize, which is why the pointer is
  // tested before its release.
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_McTestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                   reinterpret_cast<void**>(&counter)));
  if (counter) counter->Release();
  // Lets the server be unloaded while COM is still initialised.
  CoFreeUnusedLibraries();
  CoUninitialize();

  ASSERT_EQ(0, RunChild({MC_REGSVR, "/s", "/u", "/n", "/i:user", MC_TEST_SERVER}).exitCode);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, (std::wstring(L"Software\\Classes\\CLSID\\") + clsid).c_str()));
  // The server's class key is gone, but the AppID key that other programs may share stays.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\AppID"));
  EXPECT_EQ(1, RunChild({MC_REGSVR, "/s", "/n", MC_TEST_SERVER}).exitCode);  // /n needs /i
}

}  // namespace
