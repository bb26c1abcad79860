/*
 * Checks version parsing, printing and ordering, and how a parent progress calculator combines its
 * children. Progress is driven through a child and read at the root, so each expected value also
 * covers the way up.
 */
#include <Stage/ProgressCalculator.h>
#include <Stage/Version.h>

#include <gtest/gtest.h>

TEST(Version, ReadsAndPrintsTriples)
{
  // The rows cover a fourth part that is dropped, a part that is not a number and counts as 0, and
  // a leading zero that still reads as decimal, so "010" is 10.
  const std::vector<std::tuple<const char*, int, int, int, const char*>> cases = {
      {"1.6", 1, 6, 0, "1.6"}, {"1.6.5.2", 1, 6, 5, "1.6.5"}, {"", 0, 0, 0, "0"},
      {"1.x.3", 1, 0, 3, "1.0.3"}, {"2.0", 2, 0, 0, "2"},    {"010.2", 10, 2, 0, "10.2"},
  };
  for (const auto& c : cases) {
    Stage::Version version;
    version.FromString(std::get<0>(c));
    EXPECT_EQ(version.major, std::get<1>(c)) << std::get<0>(c);
    EXPECT_EQ(version.minor, std::get<2>(c)) << std::get<0>(c);
    EXPECT_EQ(version.patch, std::get<3>(c)) << std::get<0>(c);
    EXPECT_EQ(version.ToString(), std::get<4>(c));
  }
  EXPECT_TRUE(Stage::Version(1, 6, 6).IsNewerThan(Stage::Version(1, 6, 5)));
  EXPECT_FALSE(Stage::Version(1, 6, 0).IsNewerThan(Stage::Version(1, 6, 5)));
}

TEST(ProgressCalculator, ParentAveragesChildrenAndRangeZeroStaysPut)
{
  Stage::ProgressCalculator root;
  Stage::ProgressCalculator* nodes = root.AddCalculator("nodes");
  // With no range set yet, a step must not move the progress or divide by zero.
  nodes->Update(1);
  EXPECT_FLOAT_EQ(root.GetProgress(), 0.0f);
  nodes->SetRange(4);
  // Each step adds 1/4; the fifth would give 1.25 and is held at 1.
  for (float expected : {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}) {
    nodes->Update(1);
    EXPECT_FLOAT_EQ(root.GetProgress(), expected);
  }
  Stage::ProgressCalculator* other = root.AddCalculator("other");
  other->SetProgress(0.5f);
  // The mean of the two children is (1.0 + 0.5) / 2 = 0.75.
  EXPECT_FLOAT_EQ(root.GetProgress(), 0.75f);
}
