// The operator's whole road on the sample project: the program started by the run command's last step,
// the keyed presenter in the preview, eight seconds recorded with "Render" and "Stop", and the MP4 checked:
// the set seen through the camera's push-in.
#include "ProgramTestSupport.h"

using namespace mctest;

namespace {
// Mono 48 kHz samples of a file's sound.
std::vector<int16_t> Sound(const fs::path& file) {
  const std::string data = Output("ffmpeg -nostdin -v error -i " + Quote(file.string()) +
                                  " -map 0:a -ac 1 -ar 48000 -f s16le -acodec pcm_s16le -");
  std::vector<int16_t> samples(data.size() / 2);
  std::copy_n(data.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
  return samples;
}
}  // namespace

TEST_F(MattecraftProcessTest, TheSampleProjectFromTheRunCommandPreviewsAndRecords) {
  RegisterFilters();
  const fs::path samples = CopySamples();
  Program program(home_, {MC_BIN_DIR, samples.string()}, MC_START_SCRIPT);
  ASSERT_TRUE(program.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
  ASSERT_TRUE(fs::exists(samples / "presenter.mp4")) << "the step made the clip";

  // The preview (right of the panes, above the bottom bar): the set, the figure, no green.
  ASSERT_TRUE(WaitForPreview(main, true, "e2e-preview.png")) << "the rendered set (e2e-preview.png)";
  const QImage shot = Photograph(main, "e2e-preview.png");
  const SampleColours preview = CountSampleColours([&](int x, int y) { return shot.pixel(x, y); }, 370, 50,
                                                   main.width - 12, main.height - 120);
  RecordProperty("preview", std::to_string(preview.green) + " green, " + std::to_string(preview.face) + " face, " +
                                std::to_string(preview.set) + " set");
  EXPECT_EQ(0, preview.green) << "the key took the green out";
  EXPECT_GT(preview.face, 20) << "the presenter's face";
  EXPECT_GT(preview.set, 20000) << "floor and desk";

  Input input;
  ASSERT_TRUE(input.Ready());
  const fs::path recording = samples / "studio-recording.mp4";
  RecordFor(input, main, std::chrono::seconds(8), "e2e-recording.png");
  ASSERT_TRUE(WaitForClosedFile(recording)) << "no recording at " << recording;

  std::string errors;
  const std::string probe = Probe(recording, &errors);
  EXPECT_EQ("", errors);
  EXPECT_EQ("h264", StreamValue(probe, "0", "codec_name")) << probe;
  EXPECT_EQ("1280", StreamValue(probe, "0", "width"));
  EXPECT_EQ("720", StreamValue(probe, "0", "height"));
  EXPECT_EQ("aac", StreamValue(probe, "1", "codec_name")) << probe;
  const double video = std::atof(StreamValue(probe, "0", "duration").c_str());
  const double audio = std::atof(StreamValue(probe, "1", "duration").c_str());
  // The eight seconds between the clicks, less the start of the graph after the first one (the clip
  // runs once the output is ready; seconds on a loaded machine), give or take the handling of the second.
  EXPECT_GT(video, 5.2) << probe;
  EXPECT_LT(video, 9.0) << probe;
  // Sound and pictures end together, at any load: within one AAC frame and one picture.
  RecordProperty("video minus audio", std::to_string(video - audio));
  EXPECT_NEAR(video, audio, 1024.0 / 48000 + 0.04) << probe;
  EXPECT_EQ("", Output("ffmpeg -nostdin -v warning -i " + Quote(recording.string()) + " -f null - 2>&1"))
      << "the whole file decodes without a word";

  // The tone: loud enough, 440 rising zero crossings in a second from the middle.
  const std::vector<int16_t> sound = Sound(recording);
  ASSERT_GT(sound.size(), 48000u * 2);
  double power = 0;
  int crossings = 0;
  for (size_t i = 48000; i < 96000; ++i) {
    power += double(sound[i]) * sound[i];
    crossings += sound[i - 1] < 0 && sound[i] >= 0;
  }
  EXPECT_GT(std::sqrt(power / 48000), 1000.0);
  EXPECT_NEAR(440, crossings, 5);

  // A decoded picture shows the set and the figure, without green.
  const Picture frame = DecodedFrame(recording, 1.5, 1280, 720);
  ASSERT_EQ(size_t(1280 * 720 * 3), frame.rgb.size());
  QImage(reinterpret_cast<const uchar*>(frame.rgb.data()), 1280, 720, 1280 * 3, QImage::Format_RGB888)
      .save(QString::fromStdString((fs::path(MC_BIN_DIR).parent_path() / "tests" / "e2e-recorded-frame.png").string()));
  const SampleColours picture = CountSampleColours(
      [&](int x, int y) {
        const unsigned char* p = frame.At(x, y);
        return qRgb(p[0], p[1], p[2]);
      },
      0, 0, 1280, 720);
  RecordProperty("picture", std::to_string(picture.green) + " green, " + std::to_string(picture.face) + " face, " +
                                std::to_string(picture.set) + " set");
  EXPECT_LT(picture.green, 50) << "the key took the green out";
  EXPECT_GT(picture.face, 50) << "the presenter's face";
  EXPECT_GT(picture.set, 100000) << "floor and desk";

  // The camera moves in: pictures 0 and 125 (5 s) differ below the screen, on the floor and the desk.
  const Picture first = DecodedFrame(recording, 0.0, 1280, 720);
  const Picture later = DecodedFrame(recording, 5.0, 1280, 720);
  ASSERT_EQ(first.rgb.size(), later.rgb.size());
  ASSERT_EQ(size_t(1280 * 720 * 3), later.rgb.size());
  long changed = 0, counted = 0;
  for (int y = 420; y < 720; y += 2)
    for (int x = 0; x < 1280; x += 2, ++counted) {
      const unsigned char* a = first.At(x, y);
      const unsigned char* b = later.At(x, y);
      changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
    }
  RecordProperty("changed below the screen", std::to_string(changed) + " of " + std::to_string(counted));
  EXPECT_GT(changed, counted / 10) << "the camera's push-in moves the set";

  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
}
