// The sample project recorded in "Auto" frame rate: the output follows the clip picture by picture and
// the recording ends by itself with the clip (the main source's end stops the output).
#include "ProgramTestSupport.h"

using namespace mctest;

TEST_F(MattecraftProcessTest, AnAutoRecordingFollowsTheClipAndEndsWithIt) {
  RegisterFilters();
  const fs::path samples = CopySamples();
  // A 4.04 s clip (101 frames, its sound ending 40 ms into a tenth of a second) and the project's output
  // set to "Auto".
  ASSERT_EQ(0, Shell("'" MC_SAMPLES "/make-sample-clip.sh' " + Quote((samples / "presenter.mp4").string()) + " 4.04 >/dev/null"));
  std::string text = ReadFile(samples / "Studio.set");
  const size_t output = text.find("<Output Type=\"Mp4\"");
  ASSERT_NE(std::string::npos, output);
  text.insert(output + 7, " FrameRate=\"Auto\"");
  std::ofstream(samples / "Studio.set", std::ios::binary | std::ios::trunc) << text;

  Program program(home_, {MC_BIN_DIR, samples.string()}, MC_START_SCRIPT);
  ASSERT_TRUE(program.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitForPreview(main, true, "e2e-auto-preview.png"));
  Input input;
  ASSERT_TRUE(input.Ready());

  // "Render" with no stop: the recording ends by itself at the end of the clip.
  const fs::path recording = samples / "studio-recording.mp4";
  input.Click(main, kRenderX, kRenderY);
  ASSERT_TRUE(WaitForClosedFile(recording, std::chrono::seconds(40))) << "no recording at " << recording;

  std::string errors;
  const std::string probe = Probe(recording, &errors);
  EXPECT_EQ("", errors);
  EXPECT_EQ("h264", StreamValue(probe, "0", "codec_name")) << probe;
  // One picture per clip picture, each once from the first to the last (a free-running output would add
  // pictures of its own).
  const int frames = std::atoi(StreamValue(probe, "0", "nb_read_frames").c_str());
  EXPECT_EQ(101, frames) << probe;
  EXPECT_EQ("aac", StreamValue(probe, "1", "codec_name")) << probe;
  // The clip's sound up to the last picture: sound and pictures end together (one AAC frame).
  EXPECT_NEAR(std::atof(StreamValue(probe, "0", "duration").c_str()),
              std::atof(StreamValue(probe, "1", "duration").c_str()), 1024.0 / 44100)
      << probe;
  // The tone goes on to the last picture: the clip's sound after its last whole tenth of a second is kept.
  const double video = std::atof(StreamValue(probe, "0", "duration").c_str());
  const std::string tail = Output("ffmpeg -nostdin -v error -i " + Quote(recording.string()) +
                                  " -map 0:a -ac 1 -ar 48000 -f s16le -acodec pcm_s16le -");
  const size_t from = size_t((video - 0.035) * 48000), to = size_t((video - 0.005) * 48000);
  ASSERT_GE(tail.size() / 2, to) << probe;
  double power = 0;
  for (size_t i = from; i < to; ++i) {
    int16_t sample;
    std::memcpy(&sample, tail.data() + 2 * i, 2);
    power += double(sample) * sample;
  }
  EXPECT_GT(std::sqrt(power / double(to - from)), 1000.0) << "the sound of the clip's last 40 ms";
  // Idle again, the preview still shows the set, and the program answers.
  EXPECT_TRUE(WaitForPreview(main, true, "e2e-auto-after.png"));

  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
}
