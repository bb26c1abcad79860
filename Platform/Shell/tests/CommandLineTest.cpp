/*
 * Checks how CommandLineToArgvW splits a command line, with a table of lines and expected
 * arguments, then the empty and null inputs. Split copies the result into a vector and releases
 * the array, so the table can be compared by value.
 */
#include <Shell/ShellApi.h>

#include <Com/Stream.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::wstring> Split(const wchar_t* line) {
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(line, &count);
  std::vector<std::wstring> out;
  if (!argv) return out;
  for (int i = 0; i < count; ++i) out.emplace_back(argv[i]);
  // The array has one more entry than count, a null that ends it.
  EXPECT_EQ(argv[count], nullptr);
  // The strings were copied above, so the array can go; LocalFree returns null on success.
  EXPECT_EQ(LocalFree(argv), nullptr);
  return out;
}

struct SplitCase {
  const wchar_t* line;
  std::vector<std::wstring> args;
};

TEST(CommandLineToArgvW, FollowsWindowsQuotingRules) {
  // Backslashes count as escapes only before a quote: three and a quote give one backslash and a
  // literal quote, four and a quote give two backslashes and a quote that opens or closes quoting.
  const SplitCase cases[] = {
      {L"prog a b", {L"prog", L"a", L"b"}},
      {L"prog  \t a\t\tb  ", {L"prog", L"a", L"b"}},
      {L"\"C:\\Program Files\\x.exe\" /file:\"a b.set\"", {L"C:\\Program Files\\x.exe", L"/file:a b.set"}},
      // The program name keeps its backslashes, even before a quote.
      {L"\"c:\\dir\\\" next", {L"c:\\dir\\", L"next"}},
      {L"prog \"a b c\" d e", {L"prog", L"a b c", L"d", L"e"}},
      {L"prog \"ab\\\"c\" \"\\\\\" d", {L"prog", L"ab\"c", L"\\", L"d"}},
      {L"prog a\\\\\\b d\"e f\"g h", {L"prog", L"a\\\\\\b", L"de fg", L"h"}},
      {L"prog a\\\\\\\"b c d", {L"prog", L"a\\\"b", L"c", L"d"}},
      {L"prog a\\\\\\\\\"b c\" d e", {L"prog", L"a\\\\b c", L"d", L"e"}},
      // A doubled quote inside quotes is a quote and ends the quoted part.
      {L"prog \"a\"\"b c\"", {L"prog", L"a\"b", L"c"}},
      {L"prog \"\"", {L"prog", L""}},
      {L"prog \"unterminated arg", {L"prog", L"unterminated arg"}},
      {L"rundll32 \"/x/MCConfig.dll\" Install -version:'1.2.3.4'",
       {L"rundll32", L"/x/MCConfig.dll", L"Install", L"-version:'1.2.3.4'"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.line), c.args) << std::wstring(c.line).c_str();
}

TEST(CommandLineToArgvW, EmptyLineGivesTheProgramAndNullIsRefused) {
  // The program's own path stands in for an empty line, so this check depends on the test binary's
  // name.
  std::vector<std::wstring> args = Split(L"");
  ASSERT_EQ(args.size(), 1u);
  EXPECT_NE(args[0].find(L"shell_tests"), std::wstring::npos);
  int count = 0;
  EXPECT_EQ(CommandLineToArgvW(nullptr, &count), nullptr);
  EXPECT_EQ(CommandLineToArgvW(L"a b", nullptr), nullptr);
}

}  // namespace
