// A recording that ends abnormally keeps what reached the disk: killed (SIGKILL) or crashed (SIGSEGV)
// five seconds in, the next start repairs it as it offers the failed run; a disk that fills up ends
// the recording as a playable file and the message names the full disk and the file.
#include "ProgramTestSupport.h"

#include <sys/mount.h>

using namespace mctest;

namespace {

// Polls (bounded) until the condition holds.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

double Seconds(const std::string& probe, const std::string& stream) {
  return std::atof(StreamValue(probe, stream, "duration").c_str());
}

std::string DecodeWarnings(const fs::path& file) {
  return Output("ffmpeg -nostdin -v warning -i " + Quote(file.string()) + " -f null - 2>&1");
}

// The program's own log of its runs (the recovery folder's session logs).
std::string SessionLogs(const fs::path& home) {
  std::string text;
  const fs::path folder = home / ".local/share/Mattecraft/Recovery";
  if (!fs::exists(folder)) return text;
  for (auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename() == "Session.log") text += ReadFile(entry.path());
  return text;
}

struct Ending {
  int signal;
  const char* name;
};

class RecordingSurvives : public MattecraftProcessTest, public ::testing::WithParamInterface<Ending> {};

}  // namespace

TEST_P(RecordingSurvives, TheNextStartRepairsTheRecordingOfAnEndedRun) {
  const Ending ending = GetParam();
  // The supervisor restarts no crashed run here: the test starts the next one itself.
  setenv("MC_RESTART_MIN_SECONDS", "1000000", 1);
  RegisterFilters();
  const fs::path project = MakeStudioProject(true, 15);
  const fs::path recording = project.parent_path() / "studio-recording.mp4";
  const fs::path journal = recording.string() + ".journal";
  {
    Program program(home_, {"/file:" + project.string()});
    ASSERT_TRUE(program.Started());
    ScreenWindow main;
    ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
    ASSERT_TRUE(WaitForPreview(main, true, std::string("survives-") + ending.name + "-before.png"));
    Input input;
    ASSERT_TRUE(input.Ready());
    input.Click(main, kRenderX, kRenderY);
    // The recording runs once its file has a journal. Its pictures reach the file a chunk (about a
    // second) at a time, the first of them after the encoder's start, which takes seconds more on a
    // loaded machine: once the first second of pictures is in the file (a chunk of sound is about
    // 16 KB, one of pictures at 4 Mbit/s about 500 KB), four seconds more make five of recording.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(journal); }, std::chrono::seconds(60))) << "the recording started";
    ASSERT_TRUE(WaitUntil([&] { std::error_code e; return fs::file_size(recording, e) > 256 * 1024 && !e; }, std::chrono::seconds(90)))
        << "pictures reached the file";
    std::this_thread::sleep_for(std::chrono::seconds(4));
    program.Signal(ending.signal);
    EXPECT_EQ(128 + ending.signal, program.WaitExit(std::chrono::seconds(30)));
  }
  ASSERT_TRUE(fs::exists(journal)) << "the ended run left its journal";
  EXPECT_NE("", Output("ffprobe -v error " + Quote(recording.string()) + " 2>&1")) << "no index yet";

  Program next(home_);
  ASSERT_TRUE(next.Started());
  ScreenWindow offer;
  ASSERT_TRUE(WaitForWindow("Mattecraft Recovery", &offer, 0, std::chrono::seconds(60))) << "the recovery offer";
  EXPECT_FALSE(fs::exists(journal)) << "the offer repaired the recording";
  std::string errors;
  const std::string probe = Probe(recording, &errors);
  EXPECT_EQ("", errors) << probe;
  EXPECT_EQ("h264", StreamValue(probe, "0", "codec_name")) << probe;
  EXPECT_EQ("aac", StreamValue(probe, "1", "codec_name")) << probe;
  RecordProperty("video seconds", StreamValue(probe, "0", "duration"));
  RecordProperty("audio seconds", StreamValue(probe, "1", "duration"));
  std::printf("kept after the %s run: %s s of pictures, %s s of sound\n", ending.name,
              StreamValue(probe, "0", "duration").c_str(), StreamValue(probe, "1", "duration").c_str());
  EXPECT_GE(Seconds(probe, "0"), 4.0) << probe;
  EXPECT_GE(Seconds(probe, "1"), 4.0) << probe;
  EXPECT_GE(std::atoi(StreamValue(probe, "0", "nb_read_frames").c_str()), 100) << probe;
  EXPECT_EQ("", DecodeWarnings(recording)) << "the repaired file decodes without a word";
}

INSTANTIATE_TEST_SUITE_P(Endings, RecordingSurvives,
                         ::testing::Values(Ending{SIGKILL, "killed"}, Ending{SIGSEGV, "crashed"}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// The output on a file system of 3 MiB (a tmpfs the test mounts as root).
TEST_F(MattecraftProcessTest, AFullDiskEndsTheRecordingAsAPlayableFileAndNamesIt) {
  RegisterFilters();
  const fs::path project = MakeStudioProject(true, 40);
  const fs::path small = project.parent_path() / "small";
  fs::create_directories(small);
  if (geteuid() != 0 || ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=3m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  struct Unmount {
    fs::path path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{small};
  std::string text = ReadFile(project);
  const std::string from = "RelPath=\"studio-recording.mp4\">studio-recording.mp4<";
  ASSERT_NE(std::string::npos, text.find(from));
  text.replace(text.find(from), from.size(), "RelPath=\"small/studio-recording.mp4\">small/studio-recording.mp4<");
  std::ofstream(project, std::ios::binary | std::ios::trunc) << text;
  const fs::path recording = small / "studio-recording.mp4";

  Program program(home_, {"/file:" + project.string()});
  ASSERT_TRUE(program.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitForPreview(main, true, "full-disk-before.png"));
  Input input;
  ASSERT_TRUE(input.Ready());
  input.Click(main, kRenderX, kRenderY);
  ScreenWindow box;
  ASSERT_TRUE(WaitForWindow("Mattecraft", &box, 0, std::chrono::seconds(90))) << "the message";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Photograph(box, "full-disk-message.png");
  const std::string reason = "The disk is full: " + recording.string();
  EXPECT_TRUE(WaitUntil([&] { return SessionLogs(home_).find(reason) != std::string::npos; }, std::chrono::seconds(10)))
      << "the message says: " << reason;
  EXPECT_NE(std::string::npos, SessionLogs(home_).find("Unable to produce output with specified settings!"));

  EXPECT_FALSE(fs::exists(recording.string() + ".journal"));
  std::string errors;
  const std::string probe = Probe(recording, &errors);
  EXPECT_EQ("", errors) << probe;
  RecordProperty("video seconds", StreamValue(probe, "0", "duration"));
  RecordProperty("audio seconds", StreamValue(probe, "1", "duration"));
  RecordProperty("file bytes", std::to_string(fs::file_size(recording)));
  std::printf("kept on the full disk: %s s of pictures, %s s of sound, %ju bytes\n",
              StreamValue(probe, "0", "duration").c_str(), StreamValue(probe, "1", "duration").c_str(),
              std::uintmax_t(fs::file_size(recording)));
  // Most of the disk holds pictures and sound that play.
  EXPECT_GT(fs::file_size(recording), 2u * 1024 * 1024);
  EXPECT_GT(Seconds(probe, "0"), 2.0) << probe;
  EXPECT_GT(Seconds(probe, "1"), 2.0) << probe;
  EXPECT_EQ("", DecodeWarnings(recording));
  // The box is left up: the program ends with the test.
}
