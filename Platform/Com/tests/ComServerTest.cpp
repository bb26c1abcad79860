// In-process servers found through the registry, registered by the mcregsvr command.
#include <Com/Com.h>
#include <Com/Stream.h>
#include <Registry/Registry.h>

#include "ChildProcess.h"
#include "TempRegistry.h"
#include "TestInterfaces.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace {

using mc::test::RunChild;

class ComServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CoInitialize(nullptr)); }
  // Unused servers are unloaded while COM is still initialised, so the next test starts without
  // the library in the process. The registry member outlives this call, as members are destroyed
  // after TearDown.
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  static bool Loaded(const char* path) {
    // RTLD_NOLOAD gives a handle just when the library is already in the process. That handle
    // counts as a reference, so without the dlclose the check itself would keep the library
    // loaded.
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  }

  static void RegisterServerPath(const CLSID& clsid, const std::wstring& path) {
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    const std::wstring key = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    // The size is in bytes and includes the terminator: a path of 10 characters takes 11 *
    // sizeof(wchar_t). A failed assertion here ends this helper but not the test that called it.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, path.c_str(),
                                             static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))));
  }

  // Built anew for each test, so a class registered in one is unknown in the next.
  mc::test::TempRegistry registry_;
};

TEST_F(ComServerTest, RegisterCommandMakesTheClassCreatableInAnotherProcess) {
  auto created = RunChild({MC_COM_PROBE, "create"});
  // The probe exits with 2 when creation fails and prints the HRESULT, so both the code and the
  // text are checked.
  EXPECT_EQ(2, created.exitCode);
  EXPECT_EQ("0x80040154\n", created.output);  // REGDB_E_CLASSNOTREG before registration

  auto registered = RunChild({MC_REGSVR, "/s", MC_TEST_SERVER});
  ASSERT_EQ(0, registered.exitCode);
  // /s keeps the command silent. The unregistration below leaves it out and expects a message.
  EXPECT_EQ("", registered.output);

  created = RunChild({MC_COM_PROBE, "create"});
  EXPECT_EQ(0, created.exitCode);
  // S_OK, then the count after the probe's two increments of a new counter.
  EXPECT_EQ("0x00000000 2\n", created.output);

  wchar_t threading[16];
  // In bytes, not characters. The call replaces it with the size of the data read.
  DWORD size = sizeof threading;
  wchar_t clsid[40];
  StringFromGUID2(CLSID_McTestCounter, clsid, 40);
  const std::wstring key = std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32";
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"ThreadingModel", RRF_RT_REG_SZ, nullptr,
                                        threading, &size));
  EXPECT_EQ(std::wstring(L"Both"), threading);

  auto unregistered = RunChild({MC_REGSVR, "/u", MC_TEST_SERVER});
  EXPECT_EQ(0, unregistered.exitCode);
  EXPECT_NE(std::string::npos, unregistered.output.find("DllUnregisterServer"));
  EXPECT_EQ(2, RunChild({MC_COM_PROBE, "create"}).exitCode);

  // A registry that cannot be written makes the registration fail.
  const std::string blocker = registry_.Folder() + "/not-a-folder";
  // A plain file now stands where a folder would be needed, so no registry can be created beneath
  // it, whatever rights the user has.
  fclose(fopen(blocker.c_str(), "w"));
  // Child processes inherit this variable. It is set back to the test's own folder before the
  // remaining commands run.
  setenv("MC_REGISTRY_DIR", (blocker + "/registry").c_str(), 1);
  EXPECT_EQ(5, RunChild({MC_REGSVR, "/s", MC_TEST_SERVER}).exitCode);
  setenv("MC_REGISTRY_DIR", registry_.Folder().c_str(), 1);

  // The exit codes tell the failures apart: 3 for a library that cannot be loaded, 4 for one
  // without the entry point, 1 for a command line without a library. A failed registration gave 5
  // above.
  EXPECT_EQ(3, RunChild({MC_REGSVR, "/s", "/nonexistent/library.so"}).exitCode);
  EXPECT_EQ(4, RunChild({MC_REGSVR, "/s", MC_NOENTRY_MODULE}).exitCode);
  EXPECT_EQ(1, RunChild({MC_REGSVR, "/s"}).exitCode);
}

TEST_F(ComServerTest, LibraryStaysLoadedUntilItCanUnload) {
  ASSERT_EQ(0, RunChild({MC_REGSVR, "/s", MC_TEST_SERVER}).exitCode);
  // Registration ran in a child process, so the library has not been loaded into this one.
  ASSERT_FALSE(Loaded(MC_TEST_SERVER));

  ITestCounter* counter = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_McTestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                   reinterpret_cast<void**>(&counter)));
  EXPECT_TRUE(Loaded(MC_TEST_SERVER));
  CoFreeUnusedLibraries();
  EXPECT_TRUE(Loaded(MC_TEST_SERVER));  // an object is alive
  LONG value = 0;
  EXPECT_EQ(S_OK, counter->Increment(&value));
  EXPECT_EQ(1, value);

  IClassFactory* factory = nullptr;
  // The factory is fetched while the counter is alive, so once the counter is released it is the
  // factory alone that keeps the library in use.
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_McTestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory)));
  counter->Release();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(Loaded(MC_TEST_SERVER));  // the class factory is alive
  factory->Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(Loaded(MC_TEST_SERVER));

  // Created again after unloading.
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_McTestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                   reinterpret_cast<void**>(&counter)));
  // The library is now unused; TearDown unloads it.
  counter->Release();
}

TEST_F(ComServerTest, ClassObjectsOfAnUnloadedLibraryAreRevoked) {
  // {0B5D8E21-6F7A-4C3D-8E9F-1021324354CC}
  const CLSID local = {0x0B5D8E21, 0x6F7A, 0x4C3D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0xCC}};
  ASSERT_EQ(0, RunChild({MC_REGSVR, "/s", MC_TEST_SERVER}).exitCode);
  ITestCounter* counter = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_McTestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                   reinterpret_cast<void**>(&counter)));
  // Borrows a handle to the copy COM has already loaded, so the function found below belongs to
  // the same instance.
  void* server = dlopen(MC_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(nullptr, server);
  auto registerClass = reinterpret_cast<HRESULT (*)(REFCLSID, DWORD*)>(dlsym(server, "McTestServerRegisterClass"));
  // The function pointer stays valid after this, because COM keeps the library loaded while
  // counter is alive.
  dlclose(server);
  ASSERT_NE(nullptr, registerClass);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, registerClass(local, &cookie));
  ITestCounter* other = nullptr;
  // This CLSID has no registry entry, so the object can come just from the class object the server
  // has registered.
  ASSERT_EQ(S_OK, CoCreateInstance(local, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                   reinterpret_cast<void**>(&other)));
  other->Release();
  counter->Release();
  // With both objects released the library can go, although its class object is still registered:
  // a registration does not hold the library.
  CoFreeUnusedLibraries();
  ASSERT_FALSE(Loaded(MC_TEST_SERVER));
  // An entry left behind would lead into code that is no longer mapped. The class must be unknown
  // again, and its cookie with it.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(local, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                                  reinterpret_cast<void**>(&other)));
  EXPECT_TRUE(FAILED(CoRevokeClassObject(cookie)));
}

TEST_F(ComServerTest, ServerSharesTheProgramsRuntime) {
  ASSERT_EQ(0, RunChild({MC_REGSVR, "/s", MC_TEST_SERVER}).exitCode);
  ITestCounter* counter = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_McTestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                   reinterpret_cast<void**>(&counter)));
  // This handle is held until the end of the test, so the functions looked up below stay callable.
  void* server = dlopen(MC_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(nullptr, server);
  auto create = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(server, "McTestServerCreate"));
  auto alloc = reinterpret_cast<HGLOBAL (*)(SIZE_T)>(dlsym(server, "McTestServerGlobalAlloc"));
  ASSERT_NE(nullptr, create);
  ASSERT_NE(nullptr, alloc);

  // The server's own calls see this thread's CoInitialize and the class objects of this process.
  ITestCounter* second = nullptr;
  ASSERT_EQ(S_OK, create(CLSID_McTestCounter, IID_ITestCounter, reinterpret_cast<void**>(&second)));
  second->Release();
  HGLOBAL block = alloc(123);
  // The server allocated this block and the program measures and frees it, which works if both use
  // the same table of global handles.
  EXPECT_EQ(123u, GlobalSize(block));
  EXPECT_EQ(nullptr, GlobalFree(block));

  dlclose(server);
  counter->Release();
}

TEST_F(ComServerTest, ProgIdsMapToClasses) {
  wchar_t clsidText[40];
  StringFromGUID2(CLSID_McTestCounter, clsidText, 40);
  const std::wstring clsidValue = clsidText;
  const std::wstring progId = L"Mattecraft.TestCounter.1";
  // The two directions are separate entries: ProgID to CLSID here, CLSID to ProgID in the next
  // call. Neither follows from the other.
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CLASSES_ROOT, (progId + L"\\CLSID").c_str(), nullptr, REG_SZ,
                                           clsidValue.c_str(), static_cast<DWORD>((clsidValue.size() + 1) * sizeof(wchar_t))));
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CLASSES_ROOT, (L"CLSID\\" + clsidValue + L"\\ProgID").c_str(), nullptr,
                                           REG_SZ, progId.c_str(), static_cast<DWORD>((progId.size() + 1) * sizeof(wchar_t))));
  CLSID clsid = GUID_NULL;
  // The lower-case spelling shows that the lookup ignores case, as registry key names do.
  EXPECT_EQ(S_OK, CLSIDFromProgID(L"mattecraft.testcounter.1", &clsid));
  EXPECT_EQ(CLSID_McTestCounter, clsid);
  // Text that is already a CLSID in braces is accepted in place of a ProgID.
  EXPECT_EQ(S_OK, CLSIDFromProgID(clsidText, &clsid));
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(L"Mattecraft.Unknown", &clsid));
  LPOLESTR name = nullptr;
  ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_McTestCounter, &name));
  EXPECT_EQ(progId, name);
  // The returned name is task memory owned by the caller.
  CoTaskMemFree(name);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, ProgIDFromCLSID(GUID_NULL, &name));
}

TEST_F(ComServerTest, BadLibrariesAreReported) {
  // {0B5D8E21-6F7A-4C3D-8E9F-1021324354AA}
  const CLSID missing = {0x0B5D8E21, 0x6F7A, 0x4C3D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0xAA}};
  // {0B5D8E21-6F7A-4C3D-8E9F-1021324354BB}
  const CLSID noEntry = {0x0B5D8E21, 0x6F7A, 0x4C3D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0xBB}};
  RegisterServerPath(missing, L"/nonexistent/server.so");
  const std::string noEntryPath = MC_NOENTRY_MODULE;
  RegisterServerPath(noEntry, std::wstring(noEntryPath.begin(), noEntryPath.end()));
  void* p = nullptr;
  // A path that cannot be loaded and a library that loads but lacks the server's entry point give
  // different errors, so a caller can tell a missing file from a wrong one.
  EXPECT_EQ(CO_E_DLLNOTFOUND, CoCreateInstance(missing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));
  EXPECT_EQ(CO_E_ERRORINDLL, CoCreateInstance(noEntry, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));
  EXPECT_EQ(nullptr, p);
}

}  // namespace
