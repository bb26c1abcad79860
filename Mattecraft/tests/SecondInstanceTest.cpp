// Two instances of the program on one home: the second neither offers nor touches the first one's live
// recovery session, the index holds both, and the first one's recording runs to the end of its clip, also
// while the second offers a third one's dead session.
#include "ProgramTestSupport.h"

using namespace mctest;

namespace {
// The session IDs the recovery index names.
std::vector<std::string> IndexedSessions(const fs::path& home) {
  std::vector<std::string> ids;
  const std::string text = ReadFile(home / ".local/share/Mattecraft/Recovery/Recovery.xml");
  static const std::regex id(R"re(<ID[^>]*>(\{[0-9A-Fa-f-]+\})</ID>)re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it)
    ids.push_back((*it)[1]);
  return ids;
}
}  // namespace

TEST_F(MattecraftProcessTest, ASecondInstanceLeavesTheFirstAlone) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();
  // A clip of 12 s: the first one's recording outlasts the second one's start.
  ASSERT_EQ(0, Shell("'" MC_SAMPLES "/make-sample-clip.sh' '" + (project.parent_path() / "presenter.mp4").string() +
                     "' 12 >/dev/null"));
  const fs::path recording = project.parent_path() / "studio-recording.mp4";
  Program first(home_, {"/file:" + project.string()});
  ASSERT_TRUE(first.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitForPreview(main, true, "mattecraft-first-instance.png"));
  Input input;
  ASSERT_TRUE(input.Ready());
  input.Click(main, kRenderX, kRenderY);  // records until the clip ends

  Program second(home_, {"/file:" + project.string()});
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(WaitForCount("Mattecraft [Studio.set]", 2, std::chrono::seconds(60), 930)) << "the second instance's window";
  EXPECT_FALSE(WaitForWindow("Mattecraft Recovery", nullptr, 0, std::chrono::seconds(3)))
      << "the second instance offered the first one's live session";
  const std::vector<std::string> sessions = IndexedSessions(home_);
  EXPECT_EQ(2u, sessions.size()) << ReadFile(home_ / ".local/share/Mattecraft/Recovery/Recovery.xml");

  // The first one's recording ends with its clip: about 12 s, not cut short.
  ASSERT_TRUE(WaitForClosedFile(recording, std::chrono::seconds(90))) << "no recording at " << recording;
  const std::string probe = Probe(recording);
  const double video = std::atof(StreamValue(probe, "0", "duration").c_str());
  RecordProperty("first instance's recording", std::to_string(video));
  EXPECT_GT(video, 10.0) << probe;

  // "MCQUIT" ends both.
  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, first.WaitExit(std::chrono::seconds(30)));
  EXPECT_EQ(0, second.WaitExit(std::chrono::seconds(30)));
}

// A run killed while the first one is up: a later start offers it, and the first one's recording runs to
// the end of its clip while that offer is up.
TEST_F(MattecraftProcessTest, TheFirstRecordsOnWhileAnotherOffersADeadSession) {
  RegisterFilters();
  const fs::path project = MakeStudioProject(true, 12);
  const fs::path recording = project.parent_path() / "studio-recording.mp4";
  Program first(home_, {"/file:" + project.string()});
  ASSERT_TRUE(first.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitForPreview(main, true, "mattecraft-first-of-three.png"));
  {
    Program killed(home_, {"/file:" + project.string()});
    ASSERT_TRUE(killed.Started());
    ASSERT_TRUE(WaitForCount("Mattecraft [Studio.set]", 2, std::chrono::seconds(60), 930)) << "the instance to be killed";
    killed.Signal(SIGKILL);
    killed.WaitExit(std::chrono::seconds(30));
  }
  Input input;
  ASSERT_TRUE(input.Ready());
  input.Click(main, kRenderX, kRenderY);  // records until the clip ends

  Program second(home_);
  ASSERT_TRUE(second.Started());
  ScreenWindow offer;
  ASSERT_TRUE(WaitForWindow("Mattecraft Recovery", &offer, 0, std::chrono::seconds(60)))
      << "the killed run's offer; index: " << ReadFile(home_ / ".local/share/Mattecraft/Recovery/Recovery.xml");

  ASSERT_TRUE(WaitForClosedFile(recording, std::chrono::seconds(90))) << "no recording at " << recording;
  const std::string probe = Probe(recording);
  const double video = std::atof(StreamValue(probe, "0", "duration").c_str());
  RecordProperty("first instance's recording", std::to_string(video));
  EXPECT_GT(video, 10.0) << probe;
  EXPECT_FALSE(WindowsTitled("Mattecraft Recovery", 0).empty()) << "the offer went away by itself";

  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, first.WaitExit(std::chrono::seconds(30)));
  EXPECT_EQ(0, second.WaitExit(std::chrono::seconds(30)));
}

// A killed run is offered at the next start; "MCQUIT" while the offer is up ends the program.
TEST_F(MattecraftProcessTest, McquitEndsTheProgramWhileTheRecoveryOfferIsUp) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();
  {
    Program killed(home_, {"/file:" + project.string()});
    ASSERT_TRUE(killed.Started());
    ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", nullptr, 930, std::chrono::seconds(60)));
    killed.Signal(SIGKILL);
    killed.WaitExit(std::chrono::seconds(30));
  }
  Program next(home_);
  ASSERT_TRUE(next.Started());
  ASSERT_TRUE(WaitForWindow("Mattecraft Recovery", nullptr, 0, std::chrono::seconds(60))) << "the recovery offer";
  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, next.WaitExit(std::chrono::seconds(5))) << "MCQUIT while the offer is up";
}
