// A warning box over the main window: clicks on the window behind it change nothing (no second box
// opens inside the first, the preview does not take the keyboard from it), Return answers it, and "MCQUIT" ends the program while a box is up.
#include "ProgramTestSupport.h"

using namespace mctest;

TEST_F(MattecraftProcessTest, ABoxKeepsInputFromTheWindowBehindItAndMcquitEndsTheProgram) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();
  // The output goes into a folder that does not exist: "Render" says it cannot start, in a box.
  std::string text = ReadFile(project);
  const std::string from = ">studio-recording.mp4</File>";
  ASSERT_NE(std::string::npos, text.find(from));
  text.replace(text.find(from), from.size(), ">" + (home_ / "missing/out.mp4").string() + "</File>");
  text.replace(text.find("RelPath=\"studio-recording.mp4\""), 30, "RelPath=\"\"");
  std::ofstream(project, std::ios::binary | std::ios::trunc) << text;

  Program program(home_, {"/file:" + project.string()});
  ASSERT_TRUE(program.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitForPreview(main, true, "mattecraft-box-before.png"));
  Input input;
  ASSERT_TRUE(input.Ready());

  input.Click(main, kRenderX, kRenderY);
  ScreenWindow box;
  ASSERT_TRUE(WaitForWindow("Warning", &box, 0, std::chrono::seconds(30))) << "the box of the failed start";
  Photograph(box, "mattecraft-box-warning.png");
  // The box starts over the main window.
  EXPECT_GE(box.x, main.x);
  EXPECT_LE(box.x + box.width, main.x + main.width);
  EXPECT_GE(box.y, main.y);
  EXPECT_LE(box.y + box.height, main.y + main.height);
  // "Render" again: the click does not reach the window behind the box, no second box comes.
  for (int i = 0; i < 3; ++i) input.Click(main, kRenderX, kRenderY);
  // A click into the preview behind the box took the activation and the keyboard from the box, which
  // then answered neither Return nor its OK.
  input.Click(main, main.width * 3 / 4, main.height / 3);
  EXPECT_FALSE(WaitForCount("Warning", 2, std::chrono::seconds(3))) << "a second box opened behind the first";
  EXPECT_EQ(1u, WindowsTitled("Warning").size());

  // Return answers the box (its OK is the default button).
  input.PointAt(box);
  input.Key(XK_Return);
  EXPECT_TRUE(WaitForCount("Warning", 0, std::chrono::seconds(10))) << "Return did not close the box";

  // With the box up again, "MCQUIT" ends the box and the program. A click while the failed start is still
  // being wound up does nothing, so "Render" is clicked again until the box comes (it then takes the clicks).
  bool again = false;
  for (int i = 0; i < 10 && !again; ++i) {
    input.Click(main, kRenderX, kRenderY);
    again = WaitForWindow("Warning", &box, 0, std::chrono::seconds(3));
  }
  ASSERT_TRUE(again) << "no box for a second failed start";
  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(5))) << "MCQUIT while a box is up";
}
