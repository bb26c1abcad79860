/*
 * Checks what RunChildTests reports about a child test run that passes, fails, skips or matches
 * nothing. The parent test passes a filter and an environment variable; the Answer test reads that
 * variable in the child and behaves accordingly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/ChildTests.h"

// The child half: passes, fails or is skipped as the parent asks.
TEST(ChildTestsChild, Answer) {
  const char* mode = std::getenv("MC_CHILD_TESTS_MODE");
  // In an ordinary run of the whole suite the variable is unset, so this test skips itself.
  if (!mode) GTEST_SKIP() << "only run as the child of ChildTests.ParentSeesWhatTheChildDid";
  if (std::string(mode) == "fail") ADD_FAILURE() << "failing as asked";
}

TEST(ChildTests, ParentSeesWhatTheChildDid) {
  struct Row {
    const char* filter;
    const char* mode;  // null: the child's environment is missing and it skips itself
    bool passes;
    // A skipped test does not count as run, as the third row shows.
    int ran, failed, skipped;
  };
  const Row rows[] = {
      {"ChildTestsChild.Answer", "pass", true, 1, 0, 0},
      {"ChildTestsChild.Answer", "fail", false, 1, 1, 0},
      {"ChildTestsChild.Answer", nullptr, false, 0, 0, 1},
      {"ChildTestsChild.NoSuchCase", "pass", false, 0, 0, 0},  // exits 0 all the same
      {"NoSuchSuite.*", "pass", false, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.filter) + " " + (row.mode ? row.mode : "(no mode)"));
    std::vector<std::string> env;
    if (row.mode) env.push_back(std::string("MC_CHILD_TESTS_MODE=") + row.mode);
    const mctest::ChildOutcome child = mctest::RunChildTests(row.filter, env);
    EXPECT_TRUE(child.started);
    EXPECT_TRUE(child.ended);
    EXPECT_EQ(row.passes, child.Passed()) << child.Describe();
    EXPECT_EQ(row.ran, child.ran);
    EXPECT_EQ(row.failed, child.failed);
    EXPECT_EQ(row.skipped, child.skipped);
    // Only a failure gives exit code 1. Skipped and empty runs exit with 0, so the exit code alone
    // cannot stand for a pass.
    EXPECT_EQ(row.failed ? 1 : 0, child.exitCode);
  }
}
