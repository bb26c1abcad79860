// The picture holder: fitting into 640 x 480, Base64 and stream input, and what it refuses.
#include <gtest/gtest.h>

#include <Com/Stream.h>
#include <Crypto/WinCrypt.h>

#include "CThumbnail.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Gdiplus;

namespace {

// Keeps GDI+ started for the whole run, because the helpers below create bitmaps without a
// CThumbnail that would start it.
class GdiplusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    GdiplusStartupInput input;
    ASSERT_EQ(GdiplusStartup(&m_token, &input, nullptr), Ok);
  }
  void TearDown() override { GdiplusShutdown(m_token); }

 private:
  ULONG_PTR m_token = 0;
};
// Registered during static initialisation, since GoogleTest wants environments before the tests
// run. The framework takes ownership and deletes the object.
const auto* const g_gdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

// The PNG bytes of a w x h picture, red on the left half and blue on the right.
std::vector<BYTE> PngOf(INT width, INT height) {
  Bitmap picture(width, height, PixelFormat32bppRGB);
  for (INT y = 0; y < height; ++y)
    for (INT x = 0; x < width; ++x) picture.SetPixel(x, y, x < width / 2 ? Color(255, 0, 0) : Color(0, 0, 255));
  UINT count = 0, size = 0;
  GetImageEncodersSize(&count, &size);
  // The size is in bytes and covers more than count entries: the strings that the entries point to
  // lie in the same buffer. It must therefore outlive the use of info.
  std::vector<BYTE> codecs(size);
  auto* info = reinterpret_cast<ImageCodecInfo*>(codecs.data());
  GetImageEncoders(count, size, info);
  CLSID png{};
  for (UINT i = 0; i < count; ++i)
    if (std::wstring(info[i].MimeType) == L"image/png") png = info[i].Clsid;
  IStream* stream = nullptr;
  // TRUE ties the memory to the stream, so the bytes have to be copied out before the stream is
  // released.
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  EXPECT_EQ(picture.Save(stream, &png), Ok);
  STATSTG stat;
  stream->Stat(&stat, STATFLAG_NONAME);
  std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
  LARGE_INTEGER zero{};
  // Saving moved the position past the picture, so reading has to start over from the beginning.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  stream->Release();
  return bytes;
}

std::wstring Base64Of(const std::vector<BYTE>& bytes) {
  DWORD count = 0;
  CryptBinaryToStringW(bytes.data(), static_cast<DWORD>(bytes.size()), CRYPT_STRING_BASE64, nullptr, &count);
  std::wstring text(count, L'\0');
  CryptBinaryToStringW(bytes.data(), static_cast<DWORD>(bytes.size()), CRYPT_STRING_BASE64, &text[0], &count);
  // The measuring call counts the terminator and the filling call does not, so the resize drops it
  // from the text.
  text.resize(count);
  return text;
}

ARGB PixelOf(Bitmap* bitmap, INT x, INT y) {
  Color color;
  bitmap->GetPixel(x, y, &color);
  // The format stores no alpha, so it is forced to opaque and the comparison rests on the colour
  // alone.
  return color.GetValue() | 0xFF000000;
}

}  // namespace

TEST(CThumbnail, PicturesAreFittedInto640By480) {
  struct Case {
    INT width, height, fittedWidth, fittedHeight;
  } cases[] = {{1920, 1080, 640, 360}, {600, 900, 320, 480}, {320, 240, 320, 240}, {3000, 2, 640, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    CThumbnail thumbnail;
    ASSERT_EQ(thumbnail.LoadFromBase64(Base64Of(PngOf(c.width, c.height)).c_str()), S_OK);
    Bitmap* bitmap = thumbnail.GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(static_cast<INT>(bitmap->GetWidth()), c.fittedWidth);
    EXPECT_EQ(static_cast<INT>(bitmap->GetHeight()), c.fittedHeight);
    EXPECT_EQ(bitmap->GetPixelFormat(), PixelFormat32bppRGB);
    // Red in the first corner and blue in the opposite one show that the whole width was scaled
    // into the result, neither cropped nor mirrored.
    EXPECT_EQ(PixelOf(bitmap, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelOf(bitmap, c.fittedWidth - 1, c.fittedHeight - 1), 0xFF0000FFu);
  }
}

TEST(CThumbnail, RefusesWhatIsNoPicture) {
  CThumbnail thumbnail;
  EXPECT_EQ(thumbnail.LoadFromBase64(nullptr), E_POINTER);
  EXPECT_EQ(thumbnail.DecodeBase64(nullptr, 4), E_POINTER);
  EXPECT_EQ(thumbnail.DecodeBase64("QUJD", 0), E_INVALIDARG);
  EXPECT_EQ(thumbnail.LoadFromStream(nullptr), E_POINTER);
  const wchar_t* texts[] = {L"====",            // decodes to nothing
                            L"QUJD$$$",         // not Base64
                            L"SGVsbG8gd29ybGQ=", // decodes, but to no picture
                            L"QUJD\u00E9"};     // beyond ASCII
  for (const wchar_t* text : texts) EXPECT_EQ(thumbnail.LoadFromBase64(text), E_FAIL) << text;
  // None of the refused inputs got as far as Fit, so no bitmap was ever created.
  EXPECT_EQ(thumbnail.GetBitmap(), nullptr);
}

TEST(CThumbnail, FileMustBeARegularFileOfBoundedSize) {
  char folder[] = "/tmp/mc_thumbnail_file_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  const std::vector<BYTE> png = PngOf(8, 6);
  int fd = open((dir + "/good.png").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_EQ(write(fd, png.data(), png.size()), static_cast<ssize_t>(png.size()));
  close(fd);
  // Nobody writes to this FIFO, so an open that waits for a writer would hang the test here
  // instead of failing it.
  ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
  fd = open((dir + "/huge.png").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_EQ(write(fd, png.data(), png.size()), static_cast<ssize_t>(png.size()));
  // The start of the file is still a valid picture, so the refusal has to come from the size
  // limit, which is exceeded by one byte, and not from decoding.
  ASSERT_EQ(ftruncate(fd, CThumbnail::kMaxFileSize + 1), 0);  // sparse: a valid picture followed by zeros
  close(fd);
  struct Case {
    std::string path;
    HRESULT hr;
  } cases[] = {{dir + "/good.png", S_OK}, {dir + "/fifo.png", E_FAIL}, {dir + "/huge.png", E_FAIL},
               {dir, E_FAIL},           {"/dev/zero", E_FAIL},      {dir + "/missing.png", E_FAIL}};
  // The folder and /dev/zero can both be opened for reading; they are refused because they are not
  // regular files. A fresh CThumbnail for each case keeps the results independent.
  for (const Case& c : cases) {
    CThumbnail thumbnail;
    // Widening character by character is enough because these paths are plain ASCII.
    EXPECT_EQ(thumbnail.LoadFromFile(std::wstring(c.path.begin(), c.path.end()).c_str()), c.hr) << c.path;
  }
  // rmdir removes only an empty folder, so the three files go first.
  for (const char* name : {"/good.png", "/fifo.png", "/huge.png"}) unlink((dir + name).c_str());
  rmdir(folder);
}
