// The program entry's command line reads back as the arguments it was made from.
#include "CommandLine.h"

#include <Shell/ShellApi.h>
#include <Com/Stream.h>
#include <Win32/StringApi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Joins argument lists into one command line with AfxJoinCommandLine, splits it again with
// CommandLineToArgvW and compares the results after widening from UTF-8. The cases cover spaces,
// quotes, an empty argument, trailing backslashes, non-ASCII letters and a tab.
TEST(CommandLineTest, ArgumentsSurviveTheRoundTrip) {
  const std::vector<std::vector<const char*>> cases = {
      {"/file:C:\\Sets\\a.set"},
      {"/file:/home/user/My Sets/studio one.set"},
      {"say \"hi\"", "", "back\\slash\\", "trail\\\\\"q"},
      {"gr\xc3\xbc\xc3\x9f", "tab\there"},
  };
  for (const auto& args : cases) {
    std::vector<char*> argv{const_cast<char*>("program")};
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    // The join must leave out argv[0]: the literal "program " already supplies it, and the parsed
    // count has to equal argv.size().
    std::wstring line = L"program " + AfxJoinCommandLine(static_cast<int>(argv.size()), argv.data());
    int count = 0;
    LPWSTR* parsed = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    ASSERT_EQ(count, static_cast<int>(argv.size())) << std::string(line.begin(), line.end());
    for (size_t i = 1; i < argv.size(); ++i) {
      std::string expected(argv[i]);
      int n = MultiByteToWideChar(CP_UTF8, 0, expected.c_str(), -1, nullptr, 0);
      // n includes the terminating null, so "tab\there" gives n = 9 and a string of 8 characters.
      std::wstring wide(static_cast<size_t>(n - 1), L'\0');
      MultiByteToWideChar(CP_UTF8, 0, expected.c_str(), -1, &wide[0], n);
      EXPECT_EQ(std::wstring(parsed[i]), wide);
    }
    GlobalFree(parsed);
  }
}

}  // namespace
