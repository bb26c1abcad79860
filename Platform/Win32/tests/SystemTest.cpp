/*
 * Covers named and file-backed memory mappings, named mutexes shared between processes, version
 * and command line queries, environment variables and MulDiv. The cross-process tests come in
 * pairs: a parent creates the object, then starts a child run limited to a matching test and
 * passes the object's name in an environment variable. The child tests skip themselves when that
 * variable is missing, so an ordinary run passes over them. The parent reads the outcome from both
 * the child's success and the state left in the shared object.
 */
#include <Win32/Windows.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "support/ChildTests.h"

namespace {

// The process id keeps runs that take place at the same time from meeting in one shared object.
std::wstring UniqueName(const wchar_t* base) { return std::wstring(base) + std::to_wstring(getpid()); }

TEST(MappingTest, NamedMappingIsSharedByNameInsideTheProcess) {
  std::wstring name = UniqueName(L"Local\\mc-test-map-");
  // 131072 bytes are two units of 65536, the step that view offsets must follow, so the second
  // half can be mapped on its own.
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 131072, name.c_str());
  ASSERT_NE(nullptr, mapping);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(nullptr, view);
  strcpy(view + 65536, "hello");

  // The smaller size has no effect, as the name already exists and the call returns a handle to
  // the existing mapping.
  HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  HANDLE opened = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
  ASSERT_NE(nullptr, opened);
  // This view begins at the offset where the text was written, so it sees hello at its very start.
  auto* second = static_cast<const char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 65536, 100));
  ASSERT_NE(nullptr, second);
  EXPECT_STREQ("hello", second);
  EXPECT_EQ(nullptr, MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  // 4096 is a page boundary but not a multiple of 65536, so the offset is refused.
  EXPECT_EQ(nullptr, MapViewOfFile(mapping, FILE_MAP_READ, 0, 4096, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MAPPED_ALIGNMENT), GetLastError());
  // The offset is allowed here, but 65536 + 65537 is 131073, one byte more than the mapping has.
  EXPECT_EQ(nullptr, MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 65537));  // past the end
  // Flushing accepts an address inside the view, not just its start.
  EXPECT_TRUE(FlushViewOfFile(view + 10, 10));
  EXPECT_TRUE(UnmapViewOfFile(second));
  EXPECT_FALSE(UnmapViewOfFile(second));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_ADDRESS), GetLastError());
  CloseHandle(opened);
  CloseHandle(again);
  // The view keeps the mapping alive after its last handle is closed.
  CloseHandle(mapping);
  EXPECT_STREQ("hello", view + 65536);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_EQ(nullptr, OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  // A mapping without a file has nothing to take its size from, so a size of zero fails.
  EXPECT_EQ(nullptr, CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr));
}

// Runs in a child process started by the test below: opens the mapping by name and answers.
TEST(MappingChild, AnswerThroughTheMapping) {
  const char* name = getenv("MC_MAPPING_CHILD");
  if (!name) GTEST_SKIP() << "only run as the child of MappingTest.OtherProcessesOpenTheMappingByName";
  // Widens byte by byte, which is correct only for ASCII; the names built by the parent tests are
  // ASCII.
  std::wstring wide(name, name + strlen(name));
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, wide.c_str());
  ASSERT_NE(nullptr, mapping);
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(nullptr, view);
  // Proves that the child sees the parent's text before it overwrites it with the reply.
  ASSERT_STREQ("question", view);
  strcpy(view, "answer");
  UnmapViewOfFile(view);
  CloseHandle(mapping);
}

TEST(MappingTest, OtherProcessesOpenTheMappingByName) {
  std::wstring name = UniqueName(L"mc-test-cross-");
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  ASSERT_NE(nullptr, mapping);
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  strcpy(view, "question");

  std::string narrowName(name.begin(), name.end());
  // The parent keeps its view open meanwhile, so the mapping still exists when the child has gone
  // and the reply can be read.
  EXPECT_TRUE(mctest::ChildTestsPass("MappingChild.*", {"MC_MAPPING_CHILD=" + narrowName}));
  EXPECT_STREQ("answer", view);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  // Closing the last handle must also remove the backing object from /dev/shm; access returns
  // non-zero when it is gone.
  EXPECT_NE(0, access(("/dev/shm/mc." + std::to_string(getuid()) + ".map." + narrowName).c_str(), F_OK));
}

// Run in a child process by the test below: "busy" finds the mutex taken; "abandon" takes it and ends.
TEST(MutexChild, UseTheNamedMutex) {
  const char* name = getenv("MC_MUTEX_CHILD");
  const char* mode = getenv("MC_MUTEX_MODE");
  if (!name || !mode) GTEST_SKIP() << "only run as the child of NamedMutexTest.IsSharedWithOtherProcesses";
  std::wstring wide(name, name + strlen(name));
  HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, wide.c_str());
  ASSERT_NE(nullptr, mutex);
  if (std::string(mode) == "busy") {
    // Tries both an immediate probe and a short timed wait, since each has to respect an owner in
    // another process.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(mutex, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(mutex, 20));
  } else {
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 5000));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));  // recursive
    // Ends owning it.
  }
}

TEST(NamedMutexTest, IsSharedWithOtherProcesses) {
  std::wstring name = UniqueName(L"mc-test-xmutex-");
  std::string narrow(name.begin(), name.end());
  EXPECT_EQ(nullptr, OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  // Created as owned, so the busy child finds it taken.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
  ASSERT_NE(nullptr, mutex);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
  EXPECT_TRUE(mctest::ChildTestsPass("MutexChild.*", {"MC_MUTEX_CHILD=" + narrow, "MC_MUTEX_MODE=busy"}));
  // Has to come before the second child, which would otherwise wait its five seconds and fail.
  ASSERT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(mctest::ChildTestsPass("MutexChild.*", {"MC_MUTEX_CHILD=" + narrow, "MC_MUTEX_MODE=abandon"}));
  // The child took the mutex twice and ended without releasing, yet one release is enough here:
  // the old owner's count does not carry over.
  EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(mutex, 5000));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));
  // Waiting for it together with other objects is not supported.
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  // The event is already set, so a wait for either object would succeed at once if it were
  // accepted; the failure is due to the mutex.
  HANDLE both[2] = {event, mutex};
  EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(2, both, FALSE, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(event);
  CloseHandle(mutex);
  // The last process to close it removes its name, also when the others ended without closing.
  EXPECT_NE(0, access(("/dev/shm/mc." + std::to_string(getuid()) + ".mutex." + narrow).c_str(), F_OK));
}

TEST(MappingTest, FileMappingsWriteThroughToTheFile) {
  TempFolder folder;
  std::wstring path = folder / L"mapped.bin";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  DWORD n;
  WriteFile(file, "abcdef", 6, &n, nullptr);
  // Sizes of zero take the current length of the file, so the six bytes have to be written first.
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  ASSERT_NE(nullptr, mapping);
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(nullptr, view);
  view[0] = 'X';
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(file);
  std::ifstream in(std::string(path.begin(), path.end()));
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ("Xbcdef", content);

  // This handle can only read, so a writable mapping is denied while a read-only one works.
  file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(nullptr, CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(nullptr, mapping);
  auto* readView = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 6));
  EXPECT_EQ(0, memcmp("Xbcdef", readView, 6));
  UnmapViewOfFile(readView);
  CloseHandle(mapping);
  CloseHandle(file);
}

TEST(SystemTest, VersionAndCommandLine) {
  OSVERSIONINFOA info = {};
  // The caller states the size of its structure before the call; the wrong size of 4 set below
  // makes the call fail.
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), info.dwPlatformId);
  EXPECT_GE(info.dwMajorVersion, 5u);
  info.dwOSVersionInfoSize = 4;
  EXPECT_FALSE(GetVersionExA(&info));
  std::wstring line = GetCommandLineW();
  EXPECT_NE(std::wstring::npos, line.find(L"mc_win32_system_test"));
  // The two lengths agree only while the command line is ASCII, as other characters take more than
  // one byte in the narrow form.
  EXPECT_EQ(line.size(), strlen(GetCommandLineA()));
}

TEST(SystemTest, EnvironmentVariables) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"MC_TEST_VAR", L"v\u00E9lue"));
  WCHAR buffer[64];
  // On success the count leaves out the terminator, giving 5; when the buffer is too small the
  // return value is the size needed with it, giving 6.
  EXPECT_EQ(5u, GetEnvironmentVariableW(L"MC_TEST_VAR", buffer, 64));
  EXPECT_STREQ(L"v\u00E9lue", buffer);
  EXPECT_EQ(6u, GetEnvironmentVariableW(L"MC_TEST_VAR", buffer, 2));  // size needed
  // Unknown names and a single percent sign stay as they are. In the third case the first percent
  // sign is kept and the second one opens the variable name.
  struct Case {
    const wchar_t* source;
    const wchar_t* expanded;
  } cases[] = {{L"%MC_TEST_VAR%\\x", L"v\u00E9lue\\x"},
               {L"a%MC_NO_SUCH%b", L"a%MC_NO_SUCH%b"},
               {L"%%MC_TEST_VAR%", L"%v\u00E9lue"},
               {L"100%", L"100%"}};
  for (const auto& c : cases) {
    DWORD needed = ExpandEnvironmentStringsW(c.source, buffer, 64);
    EXPECT_STREQ(c.expanded, buffer);
    EXPECT_EQ(wcslen(c.expanded) + 1, needed);
  }
  // A null value deletes the variable, so the next read reports it as not found.
  ASSERT_TRUE(SetEnvironmentVariableW(L"MC_TEST_VAR", nullptr));
  EXPECT_EQ(0u, GetEnvironmentVariableW(L"MC_TEST_VAR", buffer, 64));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND), GetLastError());
}

}  // namespace

// The product is divided at full width and rounded to the nearest integer. Failure is reported as
// -1, for a zero denominator as well as for a result outside the int range: 0x7FFFFFFF * 2 / 1
// does not fit. The smallest int divided by 1 does fit and comes back unchanged.
TEST(MulDivTest, RoundsHalfAwayFromZeroAndReportsFailure) {
  struct Case {
    int number, numerator, denominator, expected;
  } cases[] = {
      {10, 3, 4, 8},                    // 7.5 rounds up
      {-10, 3, 4, -8},                  // and down for negatives
      {7, 1, 3, 2},                     // 2.33
      {8, 1, 3, 3},                     // 2.67
      {5, 1, -2, -3},                   // sign of the denominator counts
      {-5, -1, -2, -3},
      {100000, 100000, 1000, 10000000},  // the product needs 64 bits
      {1, 1, 0, -1},                    // no division by zero
      {0x7FFFFFFF, 2, 1, -1},           // the result does not fit
      {-0x7FFFFFFF - 1, 1, 1, -0x7FFFFFFF - 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
}
