// Motion JPEG movies written through the toolbox as the writer writes them, read back with ffmpeg.
#include <QuickTime/MovieToolbox.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The even width lets the two-pixel groups of YUY2 fill a row exactly.
constexpr int kWidth = 64, kHeight = 48;

struct Colour {
  int r, g, b;
};

// Returns what the command prints to standard output. Its error output is caught only where the
// command redirects it, and the exit status is dropped.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Studio-range 4:2:2 levels of a colour, as a renderer hands YUY2 over.
void Yuy2(const Colour& c, uint8_t* pixel) {
  // The weights add up to 219, so white gives 16 + 219 = 235 and black gives 16. The weights of u
  // and v add up to 0, so greys stay at 128.
  const double y = 16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255;
  const double u = 128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255;
  const double v = 128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255;
  pixel[0] = uint8_t(std::lround(y));
  pixel[1] = uint8_t(std::lround(u));
  pixel[2] = uint8_t(std::lround(y));
  pixel[3] = uint8_t(std::lround(v));
}

// Follows the format stored in the map, which Write may have changed after the map was made.
void Paint(PixMapHandle map, const Colour& c) {
  auto* rows = reinterpret_cast<uint8_t*>(GetPixBaseAddr(map));
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* p = rows + size_t(y) * size_t((*map)->rowBytes);
    for (int x = 0; x < kWidth; ++x) {
      switch ((*map)->pixelFormat) {
        case k32BGRAPixelFormat: p[x * 4] = uint8_t(c.b), p[x * 4 + 1] = uint8_t(c.g), p[x * 4 + 2] = uint8_t(c.r), p[x * 4 + 3] = 255; break;
        case k24BGRPixelFormat: p[x * 3] = uint8_t(c.b), p[x * 3 + 1] = uint8_t(c.g), p[x * 3 + 2] = uint8_t(c.r); break;
        // Two pixels share 4 bytes, so the group is written once, at the even pixel: x = 2 starts
        // at byte 4.
        case kYUVSPixelFormat: if (x % 2 == 0) Yuy2(c, p + x * 2); break;
      }
    }
  }
}

// Gives each test its own folder and an entered toolbox.
class MotionJpegMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in m_dir itself, so Path() is right only after this call.
    ASSERT_NE(mkdtemp(m_dir), nullptr);
    ASSERT_EQ(InitializeQTML(0), noErr);
    ASSERT_EQ(EnterMovies(), noErr);
  }
  void TearDown() override {
    // The movie goes first, because rmdir removes only an empty folder.
    unlink(Path().c_str());
    rmdir(m_dir);
    ExitMovies();
    TerminateQTML();
  }
  std::string Path() const { return std::string(m_dir) + "/pictures.mov"; }

  // One flat picture per colour, compressed as a sequence and added to a video track at 25 fps.
  void Write(int16_t depth, OSType format, const std::vector<Colour>& colours) {
    std::string path = Path();
    std::vector<char> name(path.begin(), path.end());
    // c2pstr looks for the terminator and then rewrites the buffer in place, so it works on a copy
    // of the path.
    name.push_back(0);
    FSSpec spec{};
    ASSERT_EQ(FSMakeFSSpec(0, 0, c2pstr(name.data()), &spec), noErr);
    int16_t ref = 0;
    Movie movie = nullptr;
    // The flag lets one test write several movies to the same path, each replacing the last.
    ASSERT_EQ(CreateMovieFile(&spec, 0, smCurrentScript, createMovieFileDeleteCurFile, &ref, &movie), noErr);
    // The order is top, left, bottom, right, so the height comes before the width.
    const Rect rect{0, 0, kHeight, kWidth};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, depth, &rect, nullptr, nullptr, 0), noErr);
    // NewGWorld has no YUY2 format, so its 16-bit map is relabelled below; both take 2 bytes per
    // pixel, so the rows still fit.
    PixMapHandle map = GetGWorldPixMap(world);
    (*map)->pixelFormat = format;
    const CodecType jpeg = FourCC('j', 'p', 'e', 'g');
    long capacity = 0;
    // The largest size a compressed picture can take, so one buffer serves all the frames.
    ASSERT_EQ(GetMaxCompressionSize(map, &rect, 0, codecNormalQuality, jpeg, nullptr, &capacity), noErr);
    Handle data = NewHandle(capacity);
    // Four bytes are just a start: the movie is refused unless the description has grown to a full
    // ImageDescription by the time the first sample is added.
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(4));
    ImageSequence sequence = 0;
    ASSERT_EQ(CompressSequenceBegin(&sequence, map, nullptr, &rect, nullptr, 0, jpeg, nullptr, codecNormalQuality,
                                    codecNormalQuality, 5, nullptr, 0, desc),
              noErr);
    Track track = NewMovieTrack(movie, kWidth << 16, kHeight << 16, 0);
    // At 600 units per second, the 24 units given to each sample make 25 pictures per second.
    Media media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
    ASSERT_NE(media, nullptr);
    ASSERT_EQ(BeginMediaEdits(media), noErr);
    for (const Colour& colour : colours) {
      Paint(map, colour);
      long size = 0;
      ASSERT_EQ(CompressSequenceFrame(sequence, map, &rect, 0, *data, &size, nullptr, nullptr), noErr);
      // Passes the compressed size, not the buffer's capacity. Flags of 0 mark every picture as a
      // sync sample.
      ASSERT_EQ(AddMediaSample(media, data, 0, size, 24, reinterpret_cast<Handle>(desc), 1, 0, nullptr), noErr);
    }
    EndMediaEdits(media);
    ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1), noErr);
    int16_t id = 0;
    unsigned char none[1] = {0};
    EXPECT_EQ(AddMovieResource(movie, ref, &id, none), noErr);
    // Follows AddMovieResource, which still reads the samples from the spool.
    CloseMovieFile(ref);
    DisposeMovie(movie);
    CDSequenceEnd(sequence);
    DisposeHandle(data);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    DisposeGWorld(world);
  }

  char m_dir[32] = "/tmp/mc_mjpeg_XXXXXX";
};

// Flat pictures have scans without a single 0xFF byte; ffmpeg's first look at the stream still finds
// each picture's end marker.
TEST_F(MotionJpegMovie, FlatPicturesDecodeWithoutWarnings) {
  Write(32, k32BGRAPixelFormat, {{29, 128, 60}, {0, 0, 0}, {227, 128, 180}, {255, 255, 255}});
  // A failed ASSERT inside Write leaves only Write, so the test has to stop itself.
  if (HasFatalFailure()) return;
  EXPECT_EQ(RunCommand("ffmpeg -v warning -nostdin -i '" + Path() + "' -f null - 2>&1"), "");
  // Counting decodes the stream, so the result shows that all four pictures can be read, not just
  // that they are listed.
  EXPECT_EQ(RunCommand("ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" +
                Path() + "'"),
            "4\n");
}

// Every source format comes back in its own colours, as a player shows the file.
TEST_F(MotionJpegMovie, PicturesKeepTheirColours) {
  const std::vector<Colour> colours = {{29, 128, 60}, {227, 128, 180}, {0, 0, 0}, {255, 255, 255}, {200, 40, 90}};
  const struct {
    const char* name;
    int16_t depth;
    OSType format;
  } sources[] = {{"BGRA", 32, k32BGRAPixelFormat}, {"24BG", 24, k24BGRPixelFormat}, {"yuvs", 16, kYUVSPixelFormat}};
  // The same colours go through each source format, so a swapped channel or wrong range shows up
  // under that format's name.
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    Write(source.depth, source.format, colours);
    if (HasFatalFailure()) return;
    const std::string rgb = RunCommand("ffmpeg -v error -nostdin -i '" + Path() + "' -f rawvideo -pix_fmt rgb24 -");
    const size_t frame = size_t(kWidth) * kHeight * 3;
    // A frame takes 64 * 48 * 3 = 9216 bytes, so five colours give 46080.
    ASSERT_EQ(rgb.size(), frame * colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
      // Takes the centre pixel, (24 * 64 + 32) * 3 = 4704 bytes into the frame; in a flat picture
      // one pixel stands for all.
      const auto* p = reinterpret_cast<const uint8_t*>(rgb.data()) + i * frame + (size_t(kHeight / 2) * kWidth + kWidth / 2) * 3;
      // JPEG and the conversions between RGB and YUV round the values, so a difference of up to 4
      // is accepted.
      EXPECT_NEAR(p[0], colours[i].r, 4) << "picture " << i;
      EXPECT_NEAR(p[1], colours[i].g, 4) << "picture " << i;
      EXPECT_NEAR(p[2], colours[i].b, 4) << "picture " << i;
    }
  }
}

}  // namespace
