// Registration writes the class, its program ids, the AppID, the type library and the handlers of both
// file types, notifies the shell, and unregistration gives the registry back as it was. Each case runs
// in a child process with an empty registry of its own.
#include <gtest/gtest.h>

#include <Registry/Registry.h>
#include <Shell/ShlObj.h>
#include <Win32/LocaleApi.h>

#include "ShellTestSupport.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <initializer_list>

using shelltest::DumpClasses;
using shelltest::ReadString;

namespace {

// ExpectRegistered compares these as text with the values read back, so the braces and the letter
// case have to match what registration writes.
const wchar_t kClsid[] = L"{B737B95C-66DC-4541-80ED-2DCBB0711A9C}";
const wchar_t kLibid[] = L"{1BBB71EF-F87C-4386-91A0-06F064394A96}";
const wchar_t kAppid[] = L"{2F67C67E-8DDB-4F5A-9940-1F8D791C229D}";

// Starts this same program again with a filter for one ShellRegistrationChild test and returns its
// exit status, 0 when it passed. The name must match that test exactly, as a filter that selects
// nothing checks nothing. The folder outlives the child because RunBounded waits for it to end.
int RunChild(const char* test) {
  shelltest::TempFolder registry;
  return shelltest::RunBounded({"/proc/self/exe", std::string("--gtest_filter=ShellRegistrationChild.") + test}, 60000,
                               {{"MC_SHELL_CHILD", "1"}, {"MC_REGISTRY_DIR", registry.Path()}});
}

// The child tests change the registry, so in an ordinary run they skip themselves and leave the
// main program's registration alone.
bool IsChild() { return std::getenv("MC_SHELL_CHILD") != nullptr; }

// Loads the library directly and not through COM, as nothing is registered yet in the child. If
// loading or a lookup fails the pointers stay null, so each test asserts the one it calls first.
// The library stays loaded until the child exits.
struct Server {
  Server() {
    module = dlopen(MC_SHELL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!module) return;
    registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
    unregisterServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllUnregisterServer"));
    install = reinterpret_cast<HRESULT (*)(BOOL, LPCWSTR)>(dlsym(module, "DllInstall"));
  }
  void* module = nullptr;
  HRESULT (*registerServer)() = nullptr;
  HRESULT (*unregisterServer)() = nullptr;
  HRESULT (*install)(BOOL, LPCWSTR) = nullptr;
};

// Shared by the whole process without a reset; each case counts from zero because it has a child
// of its own.
int g_associationChanges = 0;
// Counts only the general notice that associations changed, with no items attached; any other
// event or flag is ignored.
void CountAssociationChanges(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2, void*) {
  if (eventId == SHCNE_ASSOCCHANGED && flags == SHCNF_IDLIST && !item1 && !item2) ++g_associationChanges;
}

// What a machine holds before: the program's own file types and other servers.
void SetUpExistingKeys() {
  const HKEY classes = HKEY_CLASSES_ROOT;
  // Sizes are in bytes and include the terminator, which sizeof on a wide literal gives.
  RegSetKeyValueW(classes, L".set", nullptr, REG_SZ, L"Mattecraft.Project", sizeof(L"Mattecraft.Project"));
  RegSetKeyValueW(classes, L".scene", nullptr, REG_SZ, L"Mattecraft.Scene", sizeof(L"Mattecraft.Scene"));
  RegSetKeyValueW(classes, L"CLSID\\{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}\\InprocServer32", nullptr, REG_SZ,
                  L"/opt/other.so", sizeof(L"/opt/other.so"));
  RegSetKeyValueW(classes, L"AppID\\Other.DLL", L"AppID", REG_SZ, L"{0}", sizeof(L"{0}"));
  HKEY key = nullptr;
  // Creates TypeLib without any content. Unregistration has to leave this key in place even though
  // it is empty again afterwards.
  RegCreateKeyExW(classes, L"TypeLib", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegCloseKey(key);
}

std::wstring LibraryPath() {
  char resolved[PATH_MAX];
  // Registration is expected to store the resolved path, so links are followed here as well; if
  // that fails, the path is used as it was built in.
  return shelltest::Wide(realpath(MC_SHELL_LIBRARY, resolved) ? resolved : MC_SHELL_LIBRARY);
}

// The entries that registration writes, read through the merged classes (or the user's alone).
void ExpectRegistered(HKEY root, const std::wstring& prefix) {
  const std::wstring clsidKey = prefix + L"CLSID\\" + kClsid;
  const std::wstring handler = kClsid;
  // A null value name means the key's default value. The prefix lets one table serve both the
  // merged classes and the user's own branch.
  struct Entry {
    std::wstring key;
    const wchar_t* value;
    std::wstring expected;
  } entries[] = {
      {prefix + L"AppID\\" + kAppid, nullptr, L"MCShell"},
      {prefix + L"AppID\\MCShell.DLL", L"AppID", kAppid},
      {prefix + L"MCShell.ThumbnailProvider.1", nullptr, L"ThumbnailProvider Class"},
      {prefix + L"MCShell.ThumbnailProvider.1\\CLSID", nullptr, kClsid},
      {prefix + L"MCShell.ThumbnailProvider", nullptr, L"ThumbnailProvider Class"},
      {prefix + L"MCShell.ThumbnailProvider\\CLSID", nullptr, kClsid},
      {prefix + L"MCShell.ThumbnailProvider\\CurVer", nullptr, L"MCShell.ThumbnailProvider.1"},
      {clsidKey, nullptr, L"ThumbnailProvider Class"},
      {clsidKey + L"\\ProgID", nullptr, L"MCShell.ThumbnailProvider.1"},
      {clsidKey + L"\\VersionIndependentProgID", nullptr, L"MCShell.ThumbnailProvider"},
      {clsidKey + L"\\InprocServer32", nullptr, LibraryPath()},
      {clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {clsidKey + L"\\TypeLib", nullptr, kLibid},
      {prefix + L".set\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}", nullptr, handler},
      {prefix + L".set\\ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}", nullptr, handler},
      {prefix + L".scene\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}", nullptr, handler},
      {prefix + L".scene\\ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}", nullptr, handler},
      {prefix + L"TypeLib\\" + kLibid + L"\\1.0", nullptr, L"MCShell 1.0 Type Library"},
      {prefix + L"TypeLib\\" + kLibid + L"\\1.0\\0\\win32", nullptr, LibraryPath()},
      {prefix + L"TypeLib\\" + kLibid + L"\\1.0\\FLAGS", nullptr, L"0"},
  };
  for (const Entry& e : entries)
    EXPECT_EQ(ReadString(root, e.key, e.value), e.expected) << std::string(e.key.begin(), e.key.end());
  // Programmable counts by being there, so it is only opened and no value is read.
  HKEY programmable = nullptr;
  EXPECT_EQ(RegOpenKeyExW(root, (clsidKey + L"\\Programmable").c_str(), 0, KEY_READ, &programmable), ERROR_SUCCESS);
  if (programmable) RegCloseKey(programmable);
}

// The dump before registration with the container keys that unregistration keeps (empty keys only).
std::map<std::wstring, std::wstring> WithKeptKeys(std::map<std::wstring, std::wstring> dump, const std::wstring& hive,
                                                  std::initializer_list<const wchar_t*> keys) {
  // Uses the form DumpKey writes: hive HKLM and key \.set\ShellEx give "K HKLM\.set\ShellEx" with
  // empty text. Since only K entries are added, a value left behind in such a key still makes the
  // comparison fail.
  for (const wchar_t* key : keys) dump[L"K " + hive + key] = L"";
  return dump;
}

// The entries of one hive's classes in a dump.
std::map<std::wstring, std::wstring> Part(const std::map<std::wstring, std::wstring>& dump, const std::wstring& hive) {
  // Entries start with "K " or "V ", so the hive name is compared from position 2.
  std::map<std::wstring, std::wstring> out;
  for (const auto& entry : dump)
    if (entry.first.compare(2, hive.size(), hive) == 0) out.insert(entry);
  return out;
}

}  // namespace

TEST(ShellRegistration, MachineWideRegistrationIsUndoneWhole) { EXPECT_EQ(RunChild("MachineWide"), 0); }
TEST(ShellRegistration, PerUserInstallWritesOnlyTheUsersClasses) { EXPECT_EQ(RunChild("PerUser"), 0); }
TEST(ShellRegistration, FailedRegistrationIsNotAnnounced) { EXPECT_EQ(RunChild("Failure"), 0); }

TEST(ShellRegistrationChild, MachineWide) {
  if (!IsChild()) GTEST_SKIP() << "runs in the child of ShellRegistration";
  Server server;
  ASSERT_NE(server.registerServer, nullptr);
  SetUpExistingKeys();
  // Taken after the existing keys are in place, so the final comparison also covers the other
  // servers and the program's own types.
  const auto before = DumpClasses();
  McSetShellChangeListener(CountAssociationChanges, nullptr);

  // Registration runs under the system's locale and gives the caller's back.
  SetThreadLocale(0x0409);
  ASSERT_EQ(server.registerServer(), S_OK);
  EXPECT_EQ(GetThreadLocale(), 0x0409u);
  EXPECT_EQ(g_associationChanges, 1);
  ExpectRegistered(HKEY_CLASSES_ROOT, L"");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L".set", nullptr), L"Mattecraft.Project");
  // A machine-wide registration must leave the user's classes untouched.
  EXPECT_EQ(Part(DumpClasses(), L"HKCU"), Part(before, L"HKCU"));
  // Registering again replaces what is there.
  ASSERT_EQ(server.registerServer(), S_OK);

  // One unregistration undoes both registrations, so registering twice must not stack up anything.
  ASSERT_EQ(server.unregisterServer(), S_OK);
  // Two registrations and one unregistration, each announced once: 3.
  EXPECT_EQ(g_associationChanges, 3);
  // AppID, CLSID, TypeLib and the two extension keys were there before, so only the ShellEx
  // containers are extra.
  EXPECT_EQ(DumpClasses(), WithKeptKeys(before, L"HKLM", {L"\\.set\\ShellEx", L"\\.scene\\ShellEx"}));
  McSetShellChangeListener(nullptr, nullptr);
}

TEST(ShellRegistrationChild, PerUser) {
  if (!IsChild()) GTEST_SKIP() << "runs in the child of ShellRegistration";
  Server server;
  ASSERT_NE(server.install, nullptr);
  SetUpExistingKeys();
  const auto before = DumpClasses();
  McSetShellChangeListener(CountAssociationChanges, nullptr);

  // The command is given in capitals here and in small letters for the removal below, so its case
  // must not matter.
  ASSERT_EQ(server.install(TRUE, L"USER"), S_OK);
  EXPECT_EQ(g_associationChanges, 1);
  // Read from the user's branch alone, as the merged view could not tell which hive an entry came
  // from.
  ExpectRegistered(HKEY_CURRENT_USER, L"Software\\Classes\\");
  EXPECT_EQ(Part(DumpClasses(), L"HKLM"), Part(before, L"HKLM"));

  ASSERT_EQ(server.install(FALSE, L"user"), S_OK);
  EXPECT_EQ(g_associationChanges, 2);
  // More containers stay than in the machine-wide case. The empty name stands for the user's
  // Software\Classes key itself.
  EXPECT_EQ(DumpClasses(), WithKeptKeys(before, L"HKCU",
                                        {L"", L"\\.set", L"\\.set\\ShellEx", L"\\.scene", L"\\.scene\\ShellEx",
                                         L"\\AppID", L"\\CLSID", L"\\TypeLib"}));
  McSetShellChangeListener(nullptr, nullptr);
}

TEST(ShellRegistrationChild, Failure) {
  if (!IsChild()) GTEST_SKIP() << "runs in the child of ShellRegistration";
  Server server;
  ASSERT_NE(server.install, nullptr);
  // A machine hive that does not parse is never written: every step fails.
  std::ofstream(std::string(std::getenv("MC_REGISTRY_DIR")) + "/HKEY_LOCAL_MACHINE.hive") << "not a hive\n";
  // Set before the calls, so that the zero checked at the end means nothing was announced, not
  // that nobody was listening.
  McSetShellChangeListener(CountAssociationChanges, nullptr);
  EXPECT_TRUE(FAILED(server.registerServer()));
  EXPECT_TRUE(FAILED(server.install(TRUE, nullptr)));
  EXPECT_TRUE(FAILED(server.unregisterServer()));
  EXPECT_EQ(g_associationChanges, 0);
  McSetShellChangeListener(nullptr, nullptr);
}
