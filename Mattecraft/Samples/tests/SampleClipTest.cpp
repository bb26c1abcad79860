// The sample green-screen clip made by make-sample-clip.sh, checked with ffprobe and decoded frames and samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs a command and returns its standard output; the exit status goes to status.
std::string RunCommand(const std::string& command, int& status)
{
  std::string output;
  // The command goes through the shell, so paths in it need Quote. Only standard output is
  // captured; callers that want error text add 2>&1.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return output;
  }
  char buffer[65536];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    output.append(buffer, read);
  // This is the wait status, not the plain exit code; 0 still means a normal exit with code 0.
  status = pclose(pipe);
  return output;
}

std::string Quote(const std::string& text)
{
  // Inside single quotes the shell treats everything literally except the quote itself, which is
  // closed, escaped and reopened: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class SampleClip : public ::testing::Test {
protected:
  // The clip is made once and shared by the tests. If the folder or the script is missing, made
  // keeps its -1 and SetUp then fails each test with a clear message.
  static void SetUpTestSuite()
  {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/mc-sample-clip-XXXXXX";
    if (!mkdtemp(pattern))
      return;
    folder = pattern;
    clip = folder + "/presenter.mp4";
    const char* script = std::getenv("MC_SAMPLE_CLIP_SCRIPT");
    if (script)
      RunCommand(Quote(script) + " " + Quote(clip) + " 4 2>&1", made);
  }
  static void TearDownTestSuite()
  {
    if (!folder.empty())
      std::filesystem::remove_all(folder);
  }
  void SetUp() override
  {
    ASSERT_EQ(made, 0) << "make-sample-clip.sh failed";
    ASSERT_TRUE(std::filesystem::exists(clip));
  }

  // One decoded RGB frame at the given second.
  static std::vector<uint8_t> Frame(double second)
  {
    // Seeks to the time and decodes one frame as packed RGB, three bytes a pixel without row
    // padding. A failed command is reported here, but the data is still returned, so callers check
    // its size first.
    int status = 0;
    std::string data = RunCommand("ffmpeg -nostdin -v error -ss " + std::to_string(second) + " -i " + Quote(clip) +
                               " -frames:v 1 -f rawvideo -pix_fmt rgb24 -",
                           status);
    EXPECT_EQ(status, 0);
    return std::vector<uint8_t>(data.begin(), data.end());
  }

  static inline std::string folder;
  static inline std::string clip;
  static inline int made = -1;
};

TEST_F(SampleClip, IsH264AndAacOf640x360At25FpsForTheAskedLength)
{
  int status = 0;
  std::string streams = RunCommand("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,r_frame_rate,"
                            "pix_fmt,sample_rate,channels,duration -of compact=p=0:nk=0 " + Quote(clip),
                            status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(streams.find("codec_name=h264|codec_type=video|width=640|height=360|pix_fmt=yuv420p|r_frame_rate=25/1"),
            std::string::npos) << streams;
  EXPECT_NE(streams.find("codec_name=aac|codec_type=audio|sample_rate=48000|channels=2"), std::string::npos) << streams;
  // Both streams last the asked 4 s.
  size_t at = 0;
  int durations = 0;
  while ((at = streams.find("duration=", at)) != std::string::npos) {
    EXPECT_NEAR(std::stod(streams.substr(at + 9)), 4.0, 0.05) << streams;
    // Steps past the nine characters of "duration=", so that the next search finds the next
    // stream's entry.
    at += 9;
    ++durations;
  }
  EXPECT_EQ(durations, 2) << streams;
  // The whole file decodes without a warning.
  std::string warnings = RunCommand("ffmpeg -nostdin -v warning -i " + Quote(clip) + " -f null - 2>&1", status);
  EXPECT_EQ(status, 0);
  // Decoding can succeed and still complain, so the text is checked as well as the status.
  EXPECT_EQ(warnings, "");
}

TEST_F(SampleClip, BackgroundIsPureGreenAndTheFigureMoves)
{
  const int width = 640, height = 360;
  std::vector<uint8_t> first = Frame(0.5), later = Frame(2.5);
  // 640 * 360 * 3 is 691200 bytes; the pixel lookups below index without a check and rely on this
  // size.
  ASSERT_EQ(first.size(), size_t(width * height * 3));
  ASSERT_EQ(later.size(), first.size());
  // Rows are stored one after another: pixel (5, 5) starts at byte (5 * 640 + 5) * 3 = 9615.
  auto pixel = [&](const std::vector<uint8_t>& frame, int x, int y) { return &frame[(size_t(y) * width + x) * 3]; };

  // Corners and the upper band are background: green within the rounding of the 4:2:0 conversion.
  for (auto [x, y] : {std::pair{5, 5}, {634, 5}, {5, 354}, {634, 354}, {320, 40}}) {
    const uint8_t* p = pixel(first, x, y);
    EXPECT_LE(p[0], 3) << x << "," << y;
    EXPECT_GE(p[1], 252) << x << "," << y;
    EXPECT_LE(p[2], 3) << x << "," << y;
  }
  // The figure covers a block of clearly non-green pixels, and its column changes over time.
  auto figureColumns = [&](const std::vector<uint8_t>& frame, long& count) {
    // Averages the x of every pixel whose green is below 200, which gives the figure's horizontal
    // centre. With no such pixel the result is -1, avoiding a division by zero.
    long sum = 0;
    count = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = pixel(frame, x, y);
        if (p[1] < 200) {
          sum += x;
          ++count;
        }
      }
    return count ? double(sum) / double(count) : -1.0;
  };
  long firstCount = 0, laterCount = 0;
  double firstX = figureColumns(first, firstCount), laterX = figureColumns(later, laterCount);
  // 15000 of the 230400 pixels is about 6.5 percent, too many for stray noise to pass as the
  // figure.
  EXPECT_GT(firstCount, 15000);
  EXPECT_GT(laterCount, 15000);
  EXPECT_GT(std::abs(laterX - firstX), 40.0) << firstX << " then " << laterX;
}

TEST_F(SampleClip, CarriesAnAudible440HzTone)
{
  int status = 0;
  std::string data =
      RunCommand("ffmpeg -nostdin -v error -i " + Quote(clip) + " -map 0:a -ac 1 -f s16le -acodec pcm_s16le -ar 48000 -", status);
  ASSERT_EQ(status, 0);
  std::vector<int16_t> samples(data.size() / 2);
  // Copies the bytes into real 16-bit storage instead of casting the string's pointer, which might
  // not be aligned. The samples are little-endian, as on the machine this expects.
  std::copy_n(data.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
  // More than three seconds of sound, so the indexes up to 95999 used below exist.
  ASSERT_GT(samples.size(), 48000u * 3);
  // One second from the middle: its level and its rising zero crossings.
  double power = 0;
  int crossings = 0;
  // At 48000 samples a second this is the span from second 1 to second 2; starting past zero also
  // makes samples[i - 1] valid.
  for (size_t i = 48000; i < 96000; ++i) {
    power += double(samples[i]) * samples[i];
    if (samples[i - 1] < 0 && samples[i] >= 0)
      ++crossings;
  }
  double rms = std::sqrt(power / 48000);
  EXPECT_GT(rms, 1000.0);
  // A plain tone rises through zero once per cycle, so the count over one second is its frequency
  // in hertz. The margin of 3 allows for cycles cut at the ends and small coding errors.
  EXPECT_NEAR(crossings, 440, 3);
}

}  // namespace
