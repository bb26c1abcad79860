// Recording the sample project from the program: "Render", two seconds, "Stop", and the file it leaves.
#include "ProgramTestSupport.h"

using namespace mctest;

TEST_F(MattecraftProcessTest, RenderRecordsTheProjectIntoItsOutputFile) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();
  const fs::path recording = project.parent_path() / "studio-recording.mp4";
  Program program(home_, {"/file:" + project.string()});
  ASSERT_TRUE(program.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitForPreview(main, true, "mattecraft-before-recording.png"));
  Input input;
  ASSERT_TRUE(input.Ready());

  RecordFor(input, main, std::chrono::seconds(2), "mattecraft-recording.png");
  ASSERT_TRUE(WaitForClosedFile(recording)) << "no recording at " << recording;

  std::string errors;
  const std::string probe = Probe(recording, &errors);
  EXPECT_EQ("", errors) << "ffprobe reads the file";
  EXPECT_EQ("h264", StreamValue(probe, "0", "codec_name")) << probe;
  EXPECT_EQ("1280", StreamValue(probe, "0", "width"));
  EXPECT_EQ("720", StreamValue(probe, "0", "height"));
  EXPECT_EQ("aac", StreamValue(probe, "1", "codec_name")) << probe;
  // The two seconds between the clicks, less the start of the graph after the first one, give or take
  // the handling of the second.
  const double video = std::atof(StreamValue(probe, "0", "duration").c_str());
  EXPECT_GT(video, 0.5) << probe;
  EXPECT_LT(video, 3.0) << probe;

  // Stopped, the program is idle again: "MCQUIT" ends it.
  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
}
