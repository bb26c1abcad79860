/*
 * Exercises the Win32 module, resource and Tool Help calls against a test library and the test
 * program itself, on a platform where modules are shared objects with slash-separated paths. Most
 * tests load the library by its DLL name, compare what the API reports with the handle they got,
 * and release the references they took. That balance matters to the entry routine test, which can
 * observe attach and detach only if no earlier reference keeps the library loaded. Last-error
 * values are read straight after the call that sets them, before another API call can replace
 * them.
 */
#include <Win32/DllEntry.h>
#include <Win32/Windows.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// A DLL-style name that must resolve to libmc_win32_testmodule.so: the tests expect one handle for
// both spellings.
const wchar_t kLibrary[] = L"mc_win32_testmodule.dll";

// Builds the string from the returned length, not from a terminator, so a result of 0 gives an
// empty string. A null module stands for the running program.
std::wstring FileName(HMODULE module) {
  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  return std::wstring(path, n);
}

// The size test must come first: with a tail longer than the text, the unsigned subtraction would
// wrap and compare() would throw.
bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ModuleTest, LoadLibraryFindsTheLibraryAndItsExports) {
  HMODULE module = LoadLibraryW(kLibrary);
  ASSERT_NE(nullptr, module) << "error " << GetLastError();
  // GetModuleHandleW takes no reference, so only the two LoadLibraryW calls in this test are
  // paired with FreeLibrary.
  EXPECT_EQ(module, GetModuleHandleW(kLibrary));
  EXPECT_EQ(module, GetModuleHandleW(L"libmc_win32_testmodule.so"));
  EXPECT_TRUE(EndsWith(FileName(module), L"/libmc_win32_testmodule.so"));
  EXPECT_EQ(L'/', FileName(module)[0]);

  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(module, "McTestAdd"));
  ASSERT_NE(nullptr, add);
  EXPECT_EQ(5, add(2, 3));
  EXPECT_EQ(nullptr, GetProcAddress(module, "McTestMissing"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
  EXPECT_EQ(nullptr, GetProcAddress(module, "malloc"));  // a dependency's export is not the module's
  // A pointer value this small is an export ordinal instead of a name, and the lookup by ordinal
  // is expected to yield null.
  EXPECT_EQ(nullptr, GetProcAddress(module, reinterpret_cast<LPCSTR>(1)));

  // The library sees itself under the same handle.
  auto own = reinterpret_cast<HMODULE (*)()>(GetProcAddress(module, "McTestOwnModule"));
  ASSERT_NE(nullptr, own);
  EXPECT_EQ(module, own());

  // A full path loads the same module.
  std::wstring path = FileName(module);
  HMODULE again = LoadLibraryW(path.c_str());
  EXPECT_EQ(module, again);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(ModuleTest, HandlesCrossModules) {
  HMODULE module = LoadLibraryW(kLibrary);
  ASSERT_NE(nullptr, module);
  auto setEvent = reinterpret_cast<BOOL (*)(HANDLE)>(GetProcAddress(module, "McTestSetEvent"));
  ASSERT_NE(nullptr, setEvent);
  // Manual-reset and initially unsignalled, so the zero-timeout wait below succeeds only if the
  // library's code signalled this very event. That requires a handle made in the program to be
  // valid inside the library.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(setEvent(event));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
  CloseHandle(event);
  FreeLibrary(module);
}

TEST(ModuleTest, ProgramAndMissingModules) {
  HMODULE program = GetModuleHandleW(nullptr);
  ASSERT_NE(nullptr, program);
  EXPECT_TRUE(EndsWith(FileName(nullptr), L"/mc_win32_modules_test"));
  EXPECT_EQ(FileName(nullptr), FileName(program));
  HMODULE fromAddress = nullptr;
  // With the from-address flag the second argument is any address inside a module, here a function
  // of this program. The unchanged-refcount flag means there is nothing to free afterwards.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&FileName), &fromAddress));
  EXPECT_EQ(program, fromAddress);
  WCHAR small[4];
  // A path that doesn't fit is cut to three characters plus a terminator, and the result equals
  // the buffer size, 4, instead of the copied length.
  EXPECT_EQ(4u, GetModuleFileNameW(nullptr, small, 4));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(3u, wcslen(small));

  EXPECT_EQ(nullptr, LoadLibraryW(L"mc_no_such_module.dll"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
  EXPECT_EQ(nullptr, LoadLibraryW(L"Kernel32.dll"));
  EXPECT_EQ(nullptr, GetModuleHandleW(L"mc_no_such_module.dll"));
}

// Marker strings keep a missing resource apart from an empty one, which must give "" and therefore
// needs non-null data even at size 0. The size bounds the text because resource data carries no
// terminator of its own.
std::string ResourceText(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC resource = FindResourceW(module, name, type);
  if (!resource) return "<none>";
  DWORD size = SizeofResource(module, resource);
  auto* data = static_cast<const char*>(LockResource(LoadResource(module, resource)));
  return data ? std::string(data, size) : "<no data>";
}

TEST(ResourceTest, EachModuleFindsExactlyItsOwnResources) {
  HMODULE library = LoadLibraryW(kLibrary);
  ASSERT_NE(nullptr, library);
  HMODULE program = GetModuleHandleW(nullptr);
  // Names and types match without regard to case, and "#101" means the same as the integer 101,
  // just as "#10" means RT_RCDATA. Resource 101 exists in both modules with different text, while
  // "Shared" and "keying" each exist in one, so a search that strayed into the other module would
  // show up.
  struct Case {
    HMODULE module;
    LPCWSTR name;
    LPCWSTR type;
    std::string expected;
  } cases[] = {
      {nullptr, MAKEINTRESOURCEW(101), L"BIN", "program resource"},
      {program, L"#101", L"bin", "program resource"},
      {library, MAKEINTRESOURCEW(101), L"BIN", "library resource"},
      {library, L"Shared", L"Bin", "library resource"},
      {nullptr, L"SHARED", L"BIN", "<none>"},
      {nullptr, L"keying", L"HLSL", "float4 main() : COLOR { return 0; }\n"},
      {library, L"KEYING", L"HLSL", "<none>"},
      {nullptr, MAKEINTRESOURCEW(7), RT_RCDATA, ""},
      {nullptr, MAKEINTRESOURCEW(7), L"#10", ""},
      {nullptr, MAKEINTRESOURCEW(102), L"BIN", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, ResourceText(c.module, c.name, c.type));
  // Repeats the last failing lookup so that the error code is read directly after it.
  EXPECT_EQ(nullptr, FindResourceW(nullptr, MAKEINTRESOURCEW(102), L"BIN"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
  EXPECT_EQ(0u, SizeofResource(nullptr, reinterpret_cast<HRSRC>(&cases)));  // not a resource
  FreeLibrary(library);
}

TEST(ResourceTest, BitmapsAreStoredWithoutTheirFileHeader) {
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(200), RT_BITMAP);
  ASSERT_NE(nullptr, resource);
  // A 62-byte bitmap file loses its 14-byte BITMAPFILEHEADER, so 48 bytes remain and the data
  // starts at the info header.
  EXPECT_EQ(62u - 14u, SizeofResource(nullptr, resource));
  auto* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, resource)));
  EXPECT_EQ(40, data[0]);  // BITMAPINFOHEADER size
  // Four-byte alignment lets callers read the header's DWORD fields in place.
  EXPECT_EQ(0, reinterpret_cast<uintptr_t>(data) % 4);
}

}  // namespace

namespace {

TEST(ToolHelpTest, ProcessesAndModules) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, snapshot);
  PROCESSENTRY32W process = {};
  // The structure size has to be set before the first call; the undersized value tried on the
  // module entry further down is rejected with ERROR_BAD_LENGTH.
  process.dwSize = sizeof process;
  bool foundSelf = false;
  // Runs to the end even after finding this process, because the check after the loop expects the
  // final Process32NextW to leave ERROR_NO_MORE_FILES.
  for (BOOL more = Process32FirstW(snapshot, &process); more; more = Process32NextW(snapshot, &process)) {
    if (process.th32ProcessID != GetCurrentProcessId()) continue;
    foundSelf = true;
    EXPECT_STREQ(L"mc_win32_modules_test", process.szExeFile);
    EXPECT_EQ(static_cast<DWORD>(getppid()), process.th32ParentProcessID);
    EXPECT_GE(process.cntThreads, 1u);
  }
  EXPECT_TRUE(foundSelf);
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
  CloseHandle(snapshot);

  HMODULE library = LoadLibraryW(kLibrary);
  ASSERT_NE(nullptr, library);
  // A snapshot records the modules present when it is taken, so the library must be loaded first.
  snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, snapshot);
  MODULEENTRY32W module = {};
  module.dwSize = sizeof module;
  ASSERT_TRUE(Module32FirstW(snapshot, &module));
  EXPECT_EQ(FileName(nullptr), std::wstring(module.szExePath));  // the program comes first
  bool foundLibrary = false;
  do {
    // In a do-while loop, continue jumps to the condition, so Module32NextW still advances.
    if (std::wstring(module.szModule) != L"libmc_win32_testmodule.so") continue;
    foundLibrary = true;
    EXPECT_EQ(library, module.hModule);
    EXPECT_EQ(FileName(library), std::wstring(module.szExePath));
  } while (Module32NextW(snapshot, &module));
  EXPECT_TRUE(foundLibrary);
  module.dwSize = 4;
  EXPECT_FALSE(Module32FirstW(snapshot, &module));
  EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_LENGTH), GetLastError());
  CloseHandle(snapshot);
  FreeLibrary(library);

  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0x7FFFFFF0));
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateToolhelp32Snapshot(0, 0));
}

// The entry routine runs with DLL_PROCESS_ATTACH and the library's handle when it loads, and with
// DLL_PROCESS_DETACH when its last reference goes.
TEST(ModuleTest, EntryRoutineSeesAttachAndDetach) {
  if (GetModuleHandleW(kLibrary)) GTEST_SKIP() << "the test library is still loaded";
  // Slots 0 and 1 are indexed by DLL_PROCESS_DETACH and DLL_PROCESS_ATTACH and count those calls;
  // slot 2 receives the module handle. The array must outlive the final FreeLibrary, which still
  // writes to it.
  INT_PTR log[3] = {0, 0, 0};
  char address[32];
  snprintf(address, sizeof(address), "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(log)));
  // The array's address travels to the library as hexadecimal text, and must be in place before
  // the load that triggers the attach call.
  setenv("MC_TEST_DLL_ENTRY_LOG", address, 1);
  HMODULE module = LoadLibraryW(kLibrary);
  ASSERT_NE(nullptr, module);
  EXPECT_EQ(1, log[DLL_PROCESS_ATTACH]);
  EXPECT_EQ(0, log[DLL_PROCESS_DETACH]);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(module), log[2]);
  HMODULE again = LoadLibraryW(kLibrary);
  EXPECT_EQ(1, log[DLL_PROCESS_ATTACH]);  // once per load of the file, not per reference
  FreeLibrary(again);
  // Two loads took two references, so only this second release brings the count to zero and runs
  // the detach call.
  FreeLibrary(module);
  EXPECT_EQ(1, log[DLL_PROCESS_DETACH]);
  // Removes the address before the array goes out of scope, so a later load can't pick up a
  // dangling one.
  unsetenv("MC_TEST_DLL_ENTRY_LOG");
}

}  // namespace
