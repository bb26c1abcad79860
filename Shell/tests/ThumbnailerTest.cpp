// The desktop's thumbnailer program: a PNG of the requested size that a PNG decoder reads, and no
// thumbnail, within a time bound, for hostile files.
#include <gtest/gtest.h>

#include "ShellTestSupport.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

using namespace shelltest;

namespace {

// Each test here starts the thumbnailer as a child process and judges it by its exit code and by
// the file it leaves. Thumbnail() supplies the arguments and the time bound, and ReadPng() decodes
// a successful result so that size and pixels can be compared. Input and output live in a
// TempFolder owned by the test, so nothing carries over between tests. The exit codes expected are
// 0 for a written picture, 1 for bad arguments, 2 for an input that yields no picture and 4 for an
// output that cannot be written.
const int kBoundMs = 30000;

struct Png {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  std::vector<png_byte> rgba;  // 4 bytes a pixel
  // Forces alpha to opaque so that the result compares directly with kQuadrants. There is no
  // bounds check, so ok must be true and x and y inside the picture. At width 128, pixel (32, 24)
  // starts at byte (24 * 128 + 32) * 4 = 12416.
  Gdiplus::ARGB Pixel(png_uint_32 x, png_uint_32 y) const {
    const png_byte* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return 0xFF000000u | static_cast<Gdiplus::ARGB>(p[0]) << 16 | static_cast<Gdiplus::ARGB>(p[1]) << 8 | p[2];
  }
};

// Decodes with libpng, as the desktop does.
Png ReadPng(const std::string& path) {
  Png out;
  png_image image{};
  // libpng refuses the image structure unless its version field is set before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  // The format must be set before PNG_IMAGE_SIZE, which derives the byte count from it: four
  // channels here, whatever the file itself holds.
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, which is what Pixel() indexes.
  out.ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
  out.width = image.width;
  out.height = image.height;
  return out;
}

int Thumbnail(const std::string& input, const std::string& output, int size) {
  return RunBounded({MC_THUMBNAILER, "-s", std::to_string(size), input, output}, kBoundMs);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

TEST(Thumbnailer, WritesAPngOfTheRequestedSize) {
  TempFolder folder;
  WriteFile(folder / "project.set", Document("Project", "", QuadrantsBase64(640, 480)));
  WriteFile(folder / "picture.png", QuadrantsPng(300, 400));
  // The scene has no picture text of its own, only a File attribute naming the PNG written beside
  // it.
  WriteFile(folder / "set.scene", Document("scene", "File=\"picture.png\"", ""));
  // The size bounds the longer side and the aspect ratio is kept: 640x480 at 128 gives 128x96, and
  // the upright 300x400 gives 96x128. A bound above the source does not enlarge it, so 1024 still
  // gives 640x480.
  struct Case {
    const char* input;
    int size;
    png_uint_32 width, height;
  } cases[] = {{"project.set", 128, 128, 96}, {"project.set", 256, 256, 192}, {"project.set", 1024, 640, 480},
               {"set.scene", 128, 96, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " at " + std::to_string(c.size));
    const std::string output = folder / "out.png";
    // Without this, a picture left by the previous case could pass for this one's output.
    unlink(output.c_str());
    ASSERT_EQ(Thumbnail(folder / c.input, output, c.size), 0);
    Png png = ReadPng(output);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    // The top-left quadrant, away from the edges that scaling blends; the badge sits bottom-right.
    EXPECT_EQ(png.Pixel(c.width / 4, c.height / 4), kQuadrants[0]);
    EXPECT_EQ(png.Pixel(c.width * 3 / 4, c.height / 4), kQuadrants[1]);
  }
}

TEST(Thumbnailer, HostileFilesGiveNoThumbnailWithinTheBound) {
  TempFolder folder;
  // Opening a FIFO that has no writer blocks, so a program that simply opens its input would hang
  // until RunBounded kills it and returns -1.
  ASSERT_EQ(mkfifo((folder / "fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder / "fifo.set").c_str(), 0600), 0);
  WriteFile(folder / "huge.png", QuadrantsPng(16, 16));
  // The file still begins with a valid PNG; only its length, 4 GiB of mostly zeros, is out of the
  // ordinary.
  ASSERT_EQ(truncate((folder / "huge.png").c_str(), 4LL << 30), 0);  // sparse
  WriteFile(folder / "huge.set", Document("Project", "", QuadrantsBase64(16, 16)));
  ASSERT_EQ(truncate((folder / "huge.set").c_str(), 1LL << 30), 0);
  struct Case {
    const char* name;
    std::string content;  // empty: made above
  } cases[] = {
      {"passwd.set", Document("Project", "File=\"../../etc/passwd\"", "")},
      {"fifofile.set", Document("Project", "File=\"fifo.png\"", "")},
      {"hugefile.set", Document("Project", "File=\"huge.png\"", "")},
      {"malformed.set", "<Project><Thumbnail File=\"x\">" + QuadrantsBase64(16, 16) + "</Project"},
      {"badbase64.scene", Document("scene", "", "@@@@ not base64 @@@@")},
      {"fifo.set", ""},
      {"huge.set", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases with empty content use the FIFO and the enlarged file prepared above, which must
    // not be written again.
    if (!c.content.empty()) WriteFile(folder / c.name, c.content);
    const std::string output = folder / "out.png";
    // A timeout returns -1 and so fails here too, which makes this one check cover both the
    // refusal and the bound.
    EXPECT_EQ(Thumbnail(folder / c.name, output, 128), 2);
    EXPECT_FALSE(Exists(output));
  }
}

// The sample project and its scene are shipped with their pictures.
TEST(Thumbnailer, TheShippedSampleProjectAndSceneHavePictures) {
  TempFolder folder;
  for (const char* document : {MC_SAMPLES "/Studio.set", MC_SAMPLES "/Studio/Studio.scene"}) {
    SCOPED_TRACE(document);
    const std::string output = folder / "sample.png";
    ASSERT_EQ(Thumbnail(document, output, 128), 0);
    Png png = ReadPng(output);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 128u);
    // At 128 wide, a 16:9 picture is 72 high and a 4:3 one 96, so both fit the range of 64 to 100.
    EXPECT_GE(png.height, 64u) << "a landscape picture";
    EXPECT_LE(png.height, 100u);
  }
}

// What gives no picture is said in one line on the error output, with its own exit code.
TEST(Thumbnailer, EachFailureSaysWhyInOneLine) {
  TempFolder folder;
  WriteFile(folder / "bare.scene", "<scene><nodes/></scene>");
  WriteFile(folder / "text.set", "not a document");
  WriteFile(folder / "good.set", Document("Project", "", QuadrantsBase64(16, 16)));
  // The last case has a good picture but no output folder, which separates a failed write (4) from
  // an input without a picture (2).
  struct Case {
    std::string input, output;
    int exit;
    const char* reason;
  } cases[] = {
      {folder / "bare.scene", folder / "out.png", 2, "carries no picture"},
      {folder / "text.set", folder / "out.png", 2, "not a readable XML document"},
      {folder / "absent.set", folder / "out.png", 2, "cannot be read"},
      {folder.Path(), folder / "out.png", 2, "not a regular file"},
      {folder / "good.set", folder / "no/such/folder/out.png", 4, "could not be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::string said;
    // The shell appends the program's exit code as a line of its own, because pclose would report
    // the status of echo instead. Standard error is merged into the pipe so that the message is
    // captured as well.
    FILE* pipe = popen(("'" MC_THUMBNAILER "' '" + c.input + "' '" + c.output + "' 2>&1; echo \"exit $?\"").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe)) said += buffer;
    pclose(pipe);
    const size_t line = said.find('\n');
    ASSERT_NE(line, std::string::npos) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    // Everything after the first line break must be exactly the code, such as "exit 2", so a
    // second line of message fails the test.
    EXPECT_EQ(said.substr(line + 1), "exit " + std::to_string(c.exit) + "\n") << "one line, then the code:\n" << said;
  }
}

TEST(Thumbnailer, BadArgumentsAreAUsageError) {
  // In order: no arguments, a size of zero, a size with trailing letters, and a missing output
  // path.
  for (std::vector<std::string> argv : {std::vector<std::string>{MC_THUMBNAILER},
                                        {MC_THUMBNAILER, "-s", "0", "a", "b"},
                                        {MC_THUMBNAILER, "-s", "12x", "a", "b"},
                                        {MC_THUMBNAILER, "a"}})
    EXPECT_EQ(RunBounded(argv, kBoundMs), 1);
}

// The user's installation: the MIME types of both extensions and an entry whose command draws the thumbnail.
TEST(Thumbnailer, InstalledEntryDrawsThroughItsCommand) {
  TempFolder data;
  // XDG_DATA_HOME points the installation at the temporary folder, where the files checked below
  // are then looked for.
  ASSERT_EQ(RunBounded({"/bin/bash", MC_SHELL_DESKTOP_DIR "/install-user.sh", MC_THUMBNAILER_DIR}, 120000,
                       {{"XDG_DATA_HOME", data.Path()}}),
            0);
  std::ifstream globs(data / "mime/globs2");
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::string table((std::istreambuf_iterator<char>(globs)), std::istreambuf_iterator<char>());
  EXPECT_NE(table.find("application/x-mattecraft-project:*.set"), std::string::npos) << table;
  EXPECT_NE(table.find("application/x-mattecraft-scene:*.scene"), std::string::npos) << table;

  std::ifstream entry(data / "thumbnailers/mattecraft.thumbnailer");
  std::string line, command, types;
  while (std::getline(entry, line)) {
    // rfind with position 0 matches only at the start of the line; 5 and 9 are the lengths of the
    // two prefixes.
    if (line.rfind("Exec=", 0) == 0) command = line.substr(5);
    if (line.rfind("MimeType=", 0) == 0) types = line.substr(9);
  }
  EXPECT_EQ(types, "application/x-mattecraft-project;application/x-mattecraft-scene;");
  ASSERT_NE(command.find("%s"), std::string::npos);
  TempFolder files;
  WriteFile(files / "project.set", Document("Project", "", QuadrantsBase64(640, 480)));
  // Fills in the entry's fields as a desktop would, each two-character field giving way to a
  // quoted value so that the shell sees one word.
  for (auto [field, value] : {std::pair<std::string, std::string>{"%s", "128"}, {"%i", files / "project.set"},
                              {"%o", files / "out.png"}})
    command.replace(command.find(field), 2, "'" + value + "'");
  ASSERT_EQ(RunBounded({"/bin/sh", "-c", command}, kBoundMs), 0) << command;
  Png png = ReadPng(files / "out.png");
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 128u);
  EXPECT_EQ(png.height, 96u);
}
