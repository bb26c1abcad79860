// Pictures and sound in step in a recording made through the program: a clip whose tone and red box switch
// on and off together, recorded at the project's fixed rate and in "Auto", on a quiet machine and with the
// cores but two kept busy; every edge of the box in the file is compared with the tone's edge.
#include "ProgramTestSupport.h"

#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>

using namespace mctest;

namespace {

constexpr int kClipSeconds = 10;
constexpr int kRate = 48000;
constexpr int kWidth = 160, kHeight = 90;

// 10 s, 640x360 at 25 fps on green; a red box and a 1 kHz tone on for 0.52 s from 1.0 s, every 2.4 s.
bool MakeMarkerClip(const fs::path& out) {
  // Edges on the pictures' grid: a picture shows the box when the tone is on at its middle.
  const std::string on = "lt(mod(t-1.0+2.4\\,2.4)\\,0.52)*gte(t\\,1.0)";
  const std::string onPicture = "lt(mod(t+0.02-1.0+2.4\\,2.4)\\,0.52)*gte(t+0.02\\,1.0)";
  const std::string seconds = std::to_string(kClipSeconds);
  return Shell("ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x00FF00:s=640x360:r=25:d=" + seconds +
               " -f lavfi -i \"aevalsrc='0.5*sin(2*PI*1000*t)*" + on + "':s=48000:d=" + seconds +
               ":c=stereo\" -filter_complex \"[0]drawbox=x=120:y=60:w=400:h=240:color=0xFF0000:t=fill:enable='" + onPicture +
               "',format=yuv420p[v]\" -map '[v]' -map 1:a -c:v libx264 -preset veryfast -g 25 -c:a aac -b:a 128k -t " +
               seconds + " " + Quote(out.string()) + " </dev/null") == 0;
}

struct Edge {
  double time;
  bool rising;
};

// The times where a level crosses half way between its least and most, rising or falling.
std::vector<Edge> Edges(const std::vector<double>& times, const std::vector<double>& levels) {
  std::vector<Edge> edges;
  if (levels.empty()) return edges;
  const double low = *std::min_element(levels.begin(), levels.end());
  const double high = *std::max_element(levels.begin(), levels.end());
  const double middle = (low + high) / 2;
  for (size_t i = 1; i < levels.size(); ++i) {
    const bool before = levels[i - 1] > middle, now = levels[i] > middle;
    if (before != now) edges.push_back({times[i], now});
  }
  return edges;
}

// Red pixels of every decoded picture, with the pictures' times.
void PictureLevels(const fs::path& file, std::vector<double>* times, std::vector<double>* levels) {
  std::istringstream pts(Output("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " +
                                Quote(file.string())));
  for (std::string line; std::getline(pts, line);)
    if (!line.empty()) times->push_back(std::atof(line.c_str()));
  const std::string rgb = Output("ffmpeg -nostdin -v error -i " + Quote(file.string()) +
                                 " -fps_mode passthrough -vf scale=" + std::to_string(kWidth) + ":" +
                                 std::to_string(kHeight) + " -f rawvideo -pix_fmt rgb24 -");
  const size_t size = size_t(kWidth) * kHeight * 3;
  for (size_t at = 0; at + size <= rgb.size(); at += size) {
    long red = 0;
    for (size_t p = at; p < at + size; p += 3) {
      const int r = static_cast<unsigned char>(rgb[p]), g = static_cast<unsigned char>(rgb[p + 1]),
                b = static_cast<unsigned char>(rgb[p + 2]);
      red += r > 150 && g < 80 && b < 80;
    }
    levels->push_back(double(red));
  }
}

// The tone's loudness in 5 ms steps, with their times.
void SoundLevels(const fs::path& file, double start, std::vector<double>* times, std::vector<double>* levels) {
  const std::string data = Output("ffmpeg -nostdin -v error -i " + Quote(file.string()) +
                                  " -map 0:a -ac 1 -ar 48000 -f s16le -acodec pcm_s16le -");
  const size_t count = data.size() / 2, step = kRate / 200;
  for (size_t at = 0; at + step <= count; at += step) {
    double power = 0;
    for (size_t i = at; i < at + step; ++i) {
      int16_t sample;
      std::memcpy(&sample, data.data() + 2 * i, 2);
      power += double(sample) * sample;
    }
    times->push_back(start + double(at) / kRate);
    levels->push_back(std::sqrt(power / step));
  }
}

struct Case {
  const char* name;
  bool synchronised;
  bool loaded;
};

class MarkerSyncTest : public MattecraftProcessTest, public ::testing::WithParamInterface<Case> {};

}  // namespace

TEST_P(MarkerSyncTest, EveryEdgeOfTheBoxKeepsToItsTone) {
  const Case c = GetParam();
  // With two cores or fewer there is nothing to load beside the program: the quiet case is that run.
  if (c.loaded && UsableCores() <= 2) GTEST_SKIP() << "no core to load beside the two the program keeps";
  RegisterFilters();
  const fs::path samples = CopySamples();
  ASSERT_TRUE(MakeMarkerClip(samples / "presenter.mp4"));
  // The clip plays once; in "Auto" the output follows the clip picture by picture.
  std::string text = ReadFile(samples / "Studio.set");
  const size_t loop = text.find("Loop=\"true\"");
  ASSERT_NE(std::string::npos, loop);
  text.replace(loop, 11, "Loop=\"false\"");
  if (c.synchronised) {
    const size_t output = text.find("<Output Type=\"Mp4\"");
    ASSERT_NE(std::string::npos, output);
    text.insert(output + 7, " FrameRate=\"Auto\"");
  }
  std::ofstream(samples / "Studio.set", std::ios::binary | std::ios::trunc) << text;

  Program program(home_, {MC_BIN_DIR, samples.string()}, MC_START_SCRIPT);
  ASSERT_TRUE(program.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitForPreview(main, true, std::string("e2e-marker-") + c.name + ".png"));
  Input input;
  ASSERT_TRUE(input.Ready());

  // "Render" with no stop: the recording ends with the clip.
  const fs::path recording = samples / "studio-recording.mp4";
  {
    BusyCores load(c.loaded);
    input.Click(main, kRenderX, kRenderY);
    ASSERT_TRUE(WaitForClosedFile(recording, std::chrono::seconds(90))) << "no recording at " << recording;
  }

  std::string errors;
  const std::string probe = Probe(recording, &errors);
  EXPECT_EQ("", errors);
  const double video = std::atof(StreamValue(probe, "0", "duration").c_str());
  const double audio = std::atof(StreamValue(probe, "1", "duration").c_str());
  const double audioStart = std::atof(StreamValue(probe, "1", "start_time").c_str());
  RecordProperty("video minus audio", std::to_string(video - audio));

  std::vector<double> pictureTimes, pictureLevels, soundTimes, soundLevels;
  PictureLevels(recording, &pictureTimes, &pictureLevels);
  ASSERT_EQ(pictureTimes.size(), pictureLevels.size());
  SoundLevels(recording, audioStart, &soundTimes, &soundLevels);
  const std::vector<Edge> pictures = Edges(pictureTimes, pictureLevels);
  const std::vector<Edge> sound = Edges(soundTimes, soundLevels);
  // The file stays beside the other pictures of the tests for a look.
  fs::copy_file(recording, fs::path(MC_BIN_DIR).parent_path() / "tests" / (std::string("e2e-marker-") + c.name + ".mp4"),
                fs::copy_options::overwrite_existing);
  std::string found;
  for (const Edge& e : sound) found += std::to_string(e.time) + (e.rising ? "+ " : "- ");
  found += "| ";
  for (const Edge& e : pictures) found += std::to_string(e.time) + (e.rising ? "+ " : "- ");
  // Four boxes in the clip: eight edges of each.
  ASSERT_EQ(8u, sound.size()) << found << "\n" << probe;
  ASSERT_EQ(8u, pictures.size()) << found << "\n" << probe;
  std::string lags;
  for (size_t i = 0; i < sound.size(); ++i) {
    ASSERT_EQ(sound[i].rising, pictures[i].rising);
    const double lag = pictures[i].time - sound[i].time;
    lags += std::to_string(int(std::lround(lag * 1000))) + " ";
    if (c.synchronised) {
      EXPECT_NEAR(0.0, lag, 0.020) << "edge " << i;
    } else {
      // One render period (70 ms) and one picture (40 ms) late at most, never early.
      EXPECT_GE(lag, -0.020) << "edge " << i;
      EXPECT_LE(lag, 0.110) << "edge " << i;
    }
  }
  RecordProperty("picture minus sound (ms)", lags);
  std::printf("%s: picture minus sound at the edges (ms): %s; video %.3f s, audio %.3f s\n", c.name, lags.c_str(),
              video, audio);
  if (c.synchronised) {
    // Every picture of the clip once, the last included, and the sound ends with them (one AAC frame).
    EXPECT_EQ(size_t(25 * kClipSeconds), pictureTimes.size()) << probe;
    EXPECT_NEAR(video, audio, 1024.0 / 48000) << probe;
  }

  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
}

INSTANTIATE_TEST_SUITE_P(Synchronised, MarkerSyncTest,
                         ::testing::Values(Case{"auto", true, false}, Case{"auto_loaded", true, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(FixedRate, MarkerSyncTest,
                         ::testing::Values(Case{"fixed", false, false}, Case{"fixed_loaded", false, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

namespace {
// Whether the file decodes whole, with pictures.
bool Playable(const fs::path& file) {
  std::string errors;
  const std::string probe = Probe(file, &errors);
  return errors.empty() && std::atoi(StreamValue(probe, "0", "nb_read_frames").c_str()) > 0 &&
         Output("ffmpeg -nostdin -v error -i " + Quote(file.string()) + " -f null - 2>&1").empty();
}
}  // namespace

// A click on "Render" after the clip ended, and "Render" clicked twice at once, never leave a broken
// recording where a good one was: the file stays as it was or becomes a whole new recording.
TEST_F(MattecraftProcessTest, ClicksAroundARecordingNeverLeaveABrokenFile) {
  RegisterFilters();
  const fs::path samples = CopySamples();
  ASSERT_EQ(0, Shell("'" MC_SAMPLES "/make-sample-clip.sh' " + Quote((samples / "presenter.mp4").string()) + " 3 >/dev/null"));
  std::string text = ReadFile(samples / "Studio.set");
  const size_t loop = text.find("Loop=\"true\"");
  ASSERT_NE(std::string::npos, loop);
  text.replace(loop, 11, "Loop=\"false\"");
  std::ofstream(samples / "Studio.set", std::ios::binary | std::ios::trunc) << text;

  Program program(home_, {MC_BIN_DIR, samples.string()}, MC_START_SCRIPT);
  ASSERT_TRUE(program.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitForPreview(main, true, "e2e-clicks-preview.png"));
  Input input;
  ASSERT_TRUE(input.Ready());
  const fs::path recording = samples / "studio-recording.mp4";
  const fs::path beside = samples / "studio-recording.new.mp4";

  // A whole recording, ended by the clip.
  input.Click(main, kRenderX, kRenderY);
  ASSERT_TRUE(WaitForClosedFile(recording, std::chrono::seconds(60)));
  ASSERT_TRUE(Playable(recording));

  struct Step {
    const char* what;
    std::chrono::milliseconds second;  // the second click after the first; zero: one click
  };
  for (const Step step : {Step{"the late Stop after the clip ended", std::chrono::milliseconds(0)},
                          Step{"Render clicked twice", std::chrono::milliseconds(80)}}) {
    SCOPED_TRACE(step.what);
    const std::string before = ReadFile(recording);
    input.Click(main, kRenderX, kRenderY);
    if (step.second.count()) {
      std::this_thread::sleep_for(step.second);
      input.Click(main, kRenderX, kRenderStopY);
    }
    // Either the file is replaced by the new recording once it has pictures, or it stays.
    const bool changed = WaitForChange(recording, before, std::chrono::seconds(30));
    ASSERT_TRUE(WaitForClosedFile(recording, std::chrono::seconds(60)));
    // The new recording ends with the clip; the name it was written under is gone then.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         fs::exists(beside) && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(beside));
    ASSERT_TRUE(WaitForClosedFile(recording, std::chrono::seconds(60)));
    if (changed) EXPECT_TRUE(Playable(recording)) << "a whole new recording";
    else EXPECT_EQ(before, ReadFile(recording)) << "the previous recording, unchanged";
  }

  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
}
