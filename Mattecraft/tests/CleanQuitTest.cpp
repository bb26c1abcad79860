// A clean end is not a failure: the project saved and then "MCQUIT", or the changes discarded at the
// close, leave the session ended in the recovery index, and the next start offers nothing.
#include "ProgramTestSupport.h"

using namespace mctest;

namespace {
std::string Index(const fs::path& home) { return ReadFile(home / ".local/share/Mattecraft/Recovery/Recovery.xml"); }
}  // namespace

TEST_F(MattecraftProcessTest, SavedThenMcquitAndDiscardedAtTheCloseEndCleanly) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();  // without a thumbnail it opens as changed
  Input input;
  ASSERT_TRUE(input.Ready());
  {
    // Saved, then "MCQUIT".
    Program program(home_, {"/file:" + project.string()});
    ASSERT_TRUE(program.Started());
    ScreenWindow main;
    ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
    const std::string opened = ReadFile(project);
    input.PointAt(main);
    input.Key(XK_s, {XK_Control_L});
    ASSERT_TRUE(WaitForChange(project, opened)) << "Ctrl+S saved";
    EXPECT_EQ(0, Broadcast("MCQUIT"));
    ASSERT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
  }
  EXPECT_EQ(std::string::npos, Index(home_).find("Failed=\"true\"")) << Index(home_);
  {
    // Changed, then closed with the changes discarded.
    Program program(home_, {"/file:" + project.string()});
    ASSERT_TRUE(program.Started());
    ScreenWindow main;
    ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
    EXPECT_FALSE(WaitForWindow("Mattecraft Recovery", nullptr, 0, std::chrono::seconds(2))) << "nothing to offer";
    input.PointAt(main);
    input.Key(XK_w);
    input.Key(XK_F4, {XK_Alt_L});
    ASSERT_TRUE(AnswerCloseQuestions(input, XK_n, "mattecraft-clean-quit"));
    ASSERT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
  }
  EXPECT_EQ(std::string::npos, Index(home_).find("Failed=\"true\"")) << Index(home_);
}
