// Registry state shared between processes and threads.
#include <Registry/Registry.h>

#include "ChildProcess.h"
#include "TempRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using mc::test::RunChild;

// One registry value with its data as the raw bytes handed to RegSetValueExW.
struct TypedValue {
  std::wstring name;
  DWORD type;
  std::vector<BYTE> data;
};

// Adds the terminating zero that string values carry, and a second one for a multi-string. "one",
// a zero and "two" with multi set make 3 + 1 + 3 + 2 = 9 wide characters.
std::vector<BYTE> WideBytes(const std::wstring& text, bool multi = false) {
  std::wstring copy = text;
  copy.push_back(0);
  if (multi) copy.push_back(0);
  const auto* p = reinterpret_cast<const BYTE*>(copy.data());
  return std::vector<BYTE>(p, p + copy.size() * sizeof(wchar_t));
}

// Copies the value in the machine's own byte order, so on a little-endian machine 0xDEADBEEF
// becomes EF BE AD DE.
template <typename T>
std::vector<BYTE> Bytes(T value) {
  const auto* p = reinterpret_cast<const BYTE*>(&value);
  return std::vector<BYTE>(p, p + sizeof value);
}

// What mc_reg_probe prints for one value.
std::string DumpLine(const TypedValue& v) {
  std::string line;
  char buffer[16];
  for (wchar_t c : v.name) {
    std::snprintf(buffer, sizeof buffer, "%x.", static_cast<unsigned>(c));
    line += buffer;
  }
  line += " " + std::to_string(v.type) + " ";
  for (BYTE b : v.data) {
    std::snprintf(buffer, sizeof buffer, "%02x", b);
    line += buffer;
  }
  return line + "\n";
}

// Googletest builds a new fixture for each test, so registry_ lives for exactly one test. The
// tests find the hive files under its Folder().
class RegistryProcessTest : public ::testing::Test {
 protected:
  mc::test::TempRegistry registry_;
};

// The values cover the awkward cases: an empty name, a line break and percent signs in text, zeros
// inside data, no data at all, and a string whose three bytes are no whole number of wide
// characters.
TEST_F(RegistryProcessTest, EveryValueTypeRoundTripsToAnotherProcess) {
  const std::vector<TypedValue> values = {
      {L"", REG_SZ, WideBytes(L"default value")},
      {L"Text", REG_SZ, WideBytes(L"Gr\u00FC\u00DFe \u65E5\u672C %PATH% line\nbreak")},
      {L"Expand", REG_EXPAND_SZ, WideBytes(L"%HOME%\\Mattecraft")},
      {L"Multi", REG_MULTI_SZ, WideBytes(std::wstring(L"one") + L'\0' + L"two", true)},
      {L"Dword", REG_DWORD, Bytes<DWORD>(0xDEADBEEF)},
      {L"Qword", REG_QWORD, Bytes<ULONGLONG>(0x0123456789ABCDEFull)},
      {L"Binary", REG_BINARY, {0x01, 0x02, 0xFF, 0x00, 0x0A, 0x25}},
      {L"Empty", REG_BINARY, {}},
      {L"Odd size", REG_SZ, {0x41, 0x00, 0x00}},
      {L"name with % and \\ and \u00E9", REG_NONE, {0x7F}},
  };
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Types", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                           nullptr));
  // Lines are collected in the order the values are set, so the comparison with the child's dump
  // also checks that enumeration keeps this order.
  std::string expected;
  for (const auto& v : values) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(),
                                            static_cast<DWORD>(v.data.size())));
    expected += DumpLine(v);
  }
  // Read back in this process too.
  for (const auto& v : values) {
    SCOPED_TRACE(std::string(v.name.begin(), v.name.end()));
    // The buffer is eight bytes larger than needed, so the call has to report the true size, and
    // it is not empty even for the value without data.
    std::vector<BYTE> data(v.data.size() + 8);
    DWORD type = 0, size = static_cast<DWORD>(data.size());
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, v.name.c_str(), nullptr, &type, data.data(), &size));
    data.resize(size);
    EXPECT_EQ(v.type, type);
    EXPECT_EQ(v.data, data);
  }
  RegCloseKey(key);

  // The child starts without any cached tree, so what it prints must have come from the hive file.
  auto child = RunChild({MC_REG_PROBE, "dump", "Types"});
  ASSERT_EQ(0, child.exitCode);
  EXPECT_EQ(expected, child.output);
}

// The handle stays open while another process writes, so a stale cached tree would show up as a
// missing value.
TEST_F(RegistryProcessTest, ReaderSeesChangesOfAnotherProcess) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                           nullptr));
  DWORD size = 0;
  // This query loads the hive into this process's cache before the child changes the file.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, L"p0", nullptr, nullptr, nullptr, &size));
  // The child sets p0, p1 and p2 to 0, 1 and 2, which is why p2 is expected to hold 2 below.
  ASSERT_EQ(0, RunChild({MC_REG_PROBE, "write", "Shared", "p", "3"}).exitCode);
  DWORD value = 0, type = 0;
  size = sizeof value;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"p2", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(REG_DWORD, type);
  EXPECT_EQ(2u, value);
  RegCloseKey(key);
}

// Two processes and three threads add values to the same key at once. The names are all distinct,
// so an update lost between one writer's read and its write would lower the final count.
TEST_F(RegistryProcessTest, ConcurrentWritersLoseNothing) {
  constexpr int kPerWriter = 60;
  constexpr int kThreads = 3;
  int fds[2];
  pid_t children[2];
  children[0] = mc::test::StartChild({MC_REG_PROBE, "write", "Race", "a", std::to_string(kPerWriter)}, &fds[0]);
  children[1] = mc::test::StartChild({MC_REG_PROBE, "write", "Race", "b", std::to_string(kPerWriter)}, &fds[1]);
  ASSERT_GT(children[0], 0);
  ASSERT_GT(children[1], 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      HKEY key = nullptr;
      // A thread that cannot open the key just returns; its missing values then make the count
      // below fail.
      if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Race", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
          ERROR_SUCCESS)
        return;
      for (int i = 0; i < kPerWriter; ++i) {
        const std::wstring name = L"t" + std::to_wstring(t) + L"_" + std::to_wstring(i);
        const DWORD v = static_cast<DWORD>(i);
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
      }
      RegCloseKey(key);
    });
  }
  // The children can wait until the threads are done: the probe's write command prints nothing to
  // the pipe on success, so it cannot block on a full one.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(0, mc::test::FinishChild(children[0], fds[0]).exitCode);
  EXPECT_EQ(0, mc::test::FinishChild(children[1], fds[1]).exitCode);

  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Race", 0, KEY_READ, &key));
  DWORD count = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                            nullptr, nullptr, nullptr, nullptr));
  // Five writers with 60 values each make 300.
  EXPECT_EQ(static_cast<DWORD>(kPerWriter * (2 + kThreads)), count);
  for (const char* prefix : {"a", "b"}) {
    // Steps of 13 sample the values 0, 13, 26, 39 and 52 of each child.
    for (int i = 0; i < kPerWriter; i += 13) {
      std::wstring name = std::wstring(1, prefix[0]) + std::to_wstring(i);
      DWORD v = 0, size = sizeof v;
      EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size));
      EXPECT_EQ(static_cast<DWORD>(i), v);
    }
  }
  RegCloseKey(key);
}

// The key is created first so that this process already holds a good tree, which must not be
// served once the file is damaged.
TEST_F(RegistryProcessTest, DamagedHiveIsNeitherUsedNorOverwritten) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Before", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                           nullptr));
  RegCloseKey(key);
  const std::string hive = registry_.Folder() + "/HKEY_CURRENT_USER.hive";
  // The value line is the broken one: "zz" is not hex data.
  const std::string damaged = "MattecraftRegistry 1\nK 1 Before\nV 4 zz broken\n";
  // The temporary stream is closed at the end of the statement, so the full text is in the file
  // before the next registry call.
  std::ofstream(hive, std::ios::trunc) << damaged;

  EXPECT_EQ(ERROR_BADDB, RegOpenKeyExW(HKEY_CURRENT_USER, L"Before", 0, KEY_READ, &key));
  // Refresh fails inside Write before the writer runs, so nothing is committed over the damaged
  // file.
  EXPECT_EQ(ERROR_BADDB, RegCreateKeyExW(HKEY_CURRENT_USER, L"After", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                         nullptr));
  std::stringstream content;
  content << std::ifstream(hive).rdbuf();
  EXPECT_EQ(damaged, content.str());
  // The other hive is unaffected.
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Fine", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                           nullptr));
  RegCloseKey(key);
}

// Leftovers are cleared in Commit, so it takes a write that really changes the hive to remove
// them.
TEST_F(RegistryProcessTest, WriterRemovesTemporariesOfWritersThatDied) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"First", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                           nullptr));
  RegCloseKey(key);
  // The name follows the temporary pattern of this hive: a dot, the hive name, a dot and six
  // characters.
  const std::string abandoned = registry_.Folder() + "/.HKEY_CURRENT_USER.a1B2c3";
  // It differs only in the hive name. Its own writer could be at work under another lock, so it
  // has to stay.
  const std::string other = registry_.Folder() + "/.HKEY_LOCAL_MACHINE.a1B2c3";
  std::ofstream(abandoned) << "half written";
  std::ofstream(other) << "another hive's";
  // "Second" does not exist yet, so creating it changes the tree and leads to a commit.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Second", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                           nullptr));
  RegCloseKey(key);
  EXPECT_FALSE(std::ifstream(abandoned).good());
  EXPECT_TRUE(std::ifstream(other).good());
}

// A key name may contain a backslash in the file, though in a path the backslash separates keys.
// If the escape were lost on writing, the two keys would merge into one.
TEST_F(RegistryProcessTest, KeyNameWithBackslashStaysOneKeyAcrossWrites) {
  const std::string hive = registry_.Folder() + "/HKEY_CURRENT_USER.hive";
  // "a\\b" is one key beside "a", which has a real subkey "b".
  std::ofstream(hive, std::ios::trunc) << "MattecraftRegistry 1\nK 1 \nK 1 a\nK 1 a\\b\nK 1 a%5c;b\nV 4 01000000 one\n";
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                           nullptr));
  RegCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Again", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                           nullptr));
  RegCloseKey(key);

  std::vector<std::wstring> names;
  wchar_t name[64];
  for (DWORD i = 0;; ++i) {
    DWORD length = 64;
    if (RegEnumKeyExW(HKEY_CURRENT_USER, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  // Order follows the folded names: "AGAIN" comes before "A\B" because "G" (0x47) is below the
  // backslash (0x5C). Compared in lower case, "g" (0x67) would come after it.
  EXPECT_EQ((std::vector<std::wstring>{L"a", L"Again", L"a\\b", L"Other"}), names);
  // As a path this leads to the subkey "b" of "a", which has no values. Finding "one" here would
  // mean that the two keys had been mixed up.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"a\\b", 0, KEY_READ, &key));
  DWORD size = 0;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, L"one", nullptr, nullptr, nullptr, &size));
  RegCloseKey(key);
  // The rewritten file still parses: another process reads it.
  EXPECT_EQ(0, RunChild({MC_REG_PROBE, "dump", "a\\b"}).exitCode);
}

// Checks both sides of the limit through the API, 513 refused and 512 accepted, and then a file
// that goes far beyond it.
TEST_F(RegistryProcessTest, KeysNestAtMostFiveHundredTwelveDeep) {
  // Joins depth names "k" with backslashes: pathOf(3) is "k\k\k".
  auto pathOf = [](size_t depth) {
    std::wstring path = L"k";
    for (size_t i = 1; i < depth; ++i) path += L"\\k";
    return path;
  };
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExW(HKEY_CURRENT_USER, pathOf(513).c_str(), 0, nullptr, 0,
                                                     KEY_ALL_ACCESS, nullptr, &key, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, pathOf(512).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  const DWORD one = 1;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one));
  RegCloseKey(key);
  // What was written reads back in another process.
  const std::wstring deepest = pathOf(512);
  const auto child = RunChild({MC_REG_PROBE, "dump", std::string(deepest.begin(), deepest.end())});
  EXPECT_EQ(0, child.exitCode);
  // 76 is the code of "v" in hex, 4 is REG_DWORD, and the data is 1 with its lowest byte first.
  EXPECT_EQ("76. 4 01000000\n", child.output);

  // A hive file nesting deeper is damaged: not used, not overwritten, and no crash on the way.
  const std::string hive = registry_.Folder() + "/HKEY_CURRENT_USER.hive";
  std::string deep = "MattecraftRegistry 1\nK 1 k";
  // The first "k" and 99999 more make a path 100000 keys deep.
  for (int i = 1; i < 100000; ++i) deep += "\\k";
  deep += "\n";
  std::ofstream(hive, std::ios::trunc) << deep;
  EXPECT_EQ(ERROR_BADDB, RegCreateKeyExW(HKEY_CURRENT_USER, L"After", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                         nullptr));
  std::stringstream content;
  content << std::ifstream(hive).rdbuf();
  // The file must be unchanged byte for byte, which shows that the refused create wrote nothing.
  EXPECT_EQ(deep, content.str());
}

}  // namespace
