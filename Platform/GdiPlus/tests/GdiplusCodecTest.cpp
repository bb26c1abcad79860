/*
 * Tests GDI+ startup, the encoder list, and saving and loading pictures through files and streams.
 * Most tests write a small picture with known pixels, load it again and compare size, format and
 * colours. Failure cases check the exact status where it matters, and that a failed save leaves
 * the old file readable. EndFailingStream stands in for a stream that reports its end as an error,
 * to show that the loader copes with short reads and a failing last one.
 */
#include <Com/Stream.h>
#include <Win32/FileApi.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "GdiplusTestSupport.h"
#include "TempFolder.h"

using namespace Gdiplus;

namespace {
// A 2x2 picture with four distinct colours.
void Paint4(Bitmap& b) {
  // Colours given as three values are opaque, so this one reads back as 0xFFFF0000.
  b.SetPixel(0, 0, Color(255, 0, 0));
  b.SetPixel(1, 0, Color(0, 255, 0));
  b.SetPixel(0, 1, Color(0, 0, 255));
  b.SetPixel(1, 1, Color(255, 255, 255));
}

ARGB PixelOf(Bitmap& b, int x, int y) {
  Color c;
  // A failed read is reported without stopping the test, and the value of a default Color is
  // returned.
  EXPECT_EQ(Ok, b.GetPixel(x, y, &c));
  return c.GetValue();
}

ULONGLONG StreamSize(IStream* stream) {
  STATSTG stat{};
  // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here.
  stream->Stat(&stat, STATFLAG_NONAME);
  return stat.cbSize.QuadPart;
}

void Rewind(IStream* stream) {
  LARGE_INTEGER zero{};
  // Writing leaves the position behind the last byte, so a stream must be rewound before it is
  // read back.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}
}  // namespace

// Uses plain TEST, not the GdiplusTest fixture, because it starts GDI+ itself and needs it not to
// be running on entry.
TEST(GdiplusStartupTest, VersionsAndCallsBeforeStartup) {
  GpBitmap* bitmap = nullptr;
  EXPECT_EQ(GdiplusNotInitialized, GdipCreateBitmapFromScan0(4, 4, 0, PixelFormat32bppARGB, nullptr, &bitmap));
  ULONG_PTR token = 0;
  GdiplusStartupInput input;
  input.GdiplusVersion = 7;
  EXPECT_EQ(UnsupportedGdiplusVersion, GdiplusStartup(&token, &input, nullptr));
  // The second argument suppresses the background thread. The caller then needs the hooks handed
  // back in the output structure, which is why a null output is refused.
  GdiplusStartupInput quiet(nullptr, TRUE, FALSE);
  EXPECT_EQ(InvalidParameter, GdiplusStartup(&token, &quiet, nullptr));
  GdiplusStartupOutput output;
  ASSERT_EQ(Ok, GdiplusStartup(&token, &quiet, &output));
  EXPECT_EQ(Ok, GdipCreateBitmapFromScan0(4, 4, 0, PixelFormat32bppARGB, nullptr, &bitmap));
  // The bitmap has to go before the shutdown that ends the token's session.
  GdipDisposeImage(reinterpret_cast<GpImage*>(bitmap));
  GdiplusShutdown(token);
}

TEST_F(GdiplusTest, EncoderListNamesTheThreeEncodersWithTheirClassIds) {
  struct Case {
    const wchar_t* mime;
    // Data1 is enough to tell these class ids apart, so the rest is not compared.
    DWORD first;
  } cases[] = {{L"image/bmp", 0x557cf400}, {L"image/jpeg", 0x557cf401}, {L"image/png", 0x557cf406}};
  for (const Case& c : cases) {
    CLSID clsid{};
    ASSERT_TRUE(EncoderClsid(c.mime, &clsid)) << c.mime;
    EXPECT_EQ(c.first, clsid.Data1) << c.mime;
  }
  CLSID unused;
  EXPECT_FALSE(EncoderClsid(L"image/gif", &unused));
  EXPECT_FALSE(EncoderClsid(L"image/PNG", &unused));  // MIME types compare exactly

  UINT count = 0, size = 0;
  ASSERT_EQ(Ok, GetImageEncodersSize(&count, &size));
  // A buffer one byte shorter than the reported size must be refused, not partly filled.
  std::string small(size - 1, '\0');
  EXPECT_NE(Ok, GetImageEncoders(count, size - 1, reinterpret_cast<ImageCodecInfo*>(&small[0])));
}

TEST_F(GdiplusTest, PngFileRoundTripKeepsPixelsAndAlpha) {
  TempFolder folder;
  std::wstring path = folder / L"picture.png";
  CLSID png;
  ASSERT_TRUE(EncoderClsid(L"image/png", &png));
  Bitmap source(2, 2, PixelFormat32bppARGB);
  Paint4(source);
  // Replaces the white pixel with a half-transparent one. Its channels 128, 10, 20, 30 are 80, 0A,
  // 14, 1E in hex, hence 0x800A141E below.
  source.SetPixel(1, 1, Color(128, 10, 20, 30));
  ASSERT_EQ(Ok, source.Save(path.c_str(), &png));

  Bitmap loaded(path.c_str());
  ASSERT_EQ(Ok, loaded.GetLastStatus());
  EXPECT_EQ(2u, loaded.GetWidth());
  EXPECT_EQ(PixelFormat32bppARGB, loaded.GetPixelFormat());
  GUID raw;
  loaded.GetRawFormat(&raw);
  EXPECT_TRUE(IsEqualGUID(ImageFormatPNG, raw));
  EXPECT_EQ(0xFFFF0000u, PixelOf(loaded, 0, 0));
  EXPECT_EQ(0xFF00FF00u, PixelOf(loaded, 1, 0));
  EXPECT_EQ(0xFF0000FFu, PixelOf(loaded, 0, 1));
  EXPECT_EQ(0x800A141Eu, PixelOf(loaded, 1, 1));
  // No side file with ".saving" added to the name may remain after a successful save.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((path + L".saving").c_str()));
}

TEST_F(GdiplusTest, SaveReplacesAnExistingFileAndAFailedSaveKeepsIt) {
  TempFolder folder;
  std::wstring path = folder / L"out.bmp";
  CLSID bmp;
  ASSERT_TRUE(EncoderClsid(L"image/bmp", &bmp));
  {
    // The inner block closes the file, so its contents are on disk before Save replaces them.
    std::ofstream old(folder.Path() + "/out.bmp");
    old << "old contents";
  }
  Bitmap picture(3, 2, PixelFormat24bppRGB);
  ASSERT_EQ(Ok, picture.Save(path.c_str(), &bmp));
  Bitmap back(path.c_str());
  ASSERT_EQ(Ok, back.GetLastStatus());
  EXPECT_EQ(3u, back.GetWidth());

  // Differs from the BMP encoder in Data1 alone, so no encoder matches. The file saved before must
  // still load after the refusal.
  CLSID unknown = bmp;
  unknown.Data1 = 0x12345678;
  EXPECT_NE(Ok, picture.Save(path.c_str(), &unknown));
  Bitmap still(path.c_str());
  EXPECT_EQ(Ok, still.GetLastStatus());
  // The target's folder does not exist, so the save must fail even with a valid encoder.
  std::wstring missingFolder = folder / L"no/such/folder.png";
  EXPECT_NE(Ok, picture.Save(missingFolder.c_str(), &bmp));
}

TEST_F(GdiplusTest, LoadFailuresAreReported) {
  TempFolder folder;
  std::wstring missing = folder / L"missing.png";
  Bitmap none(missing.c_str());
  EXPECT_EQ(FileNotFound, none.GetLastStatus());
  {
    std::ofstream junk(folder.Path() + "/junk.png");
    junk << "not a picture at all";
  }
  std::wstring junk = folder / L"junk.png";
  // Starts as a non-null dummy so that the null check below proves the failing call cleared it.
  GpBitmap* bitmap = reinterpret_cast<GpBitmap*>(0x1);
  EXPECT_EQ(UnknownImageFormat, GdipCreateBitmapFromFile(junk.c_str(), &bitmap));
  EXPECT_EQ(nullptr, bitmap);
}

TEST_F(GdiplusTest, JpegQualityParameterChangesTheSizeAndStreamsRoundTrip) {
  CLSID jpeg;
  ASSERT_TRUE(EncoderClsid(L"image/jpeg", &jpeg));
  // A busy pattern: flat colour would compress to nearly the same size at any quality and hide the
  // effect of the parameter.
  Bitmap noise(96, 96, PixelFormat32bppRGB);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) noise.SetPixel(x, y, Color((x * 37) & 255, (y * 91) & 255, (x * y) & 255));

  auto saveWithQuality = [&](ULONG quality, IStream** stream) {
    EncoderParameters parameters;
    parameters.Count = 1;
    parameters.Parameter[0].Guid = EncoderQuality;
    parameters.Parameter[0].Type = EncoderParameterValueTypeLong;
    parameters.Parameter[0].NumberOfValues = 1;
    // Points at the lambda's own argument, which lives until Save has returned.
    parameters.Parameter[0].Value = &quality;
    // TRUE ties the memory to the stream, which frees it on the last Release. The stream exists
    // before Save runs, so it must be released even when saving fails.
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, stream));
    return noise.Save(*stream, &jpeg, &parameters);
  };
  IStream* low = nullptr;
  IStream* high = nullptr;
  ASSERT_EQ(Ok, saveWithQuality(5, &low));
  ASSERT_EQ(Ok, saveWithQuality(95, &high));
  // Quality 5 must take less than half the bytes of quality 95.
  EXPECT_LT(StreamSize(low) * 2, StreamSize(high));
  IStream* bad = nullptr;
  // Quality runs from 0 to 100, so 101 is just past the end.
  EXPECT_EQ(InvalidParameter, saveWithQuality(101, &bad));

  Rewind(high);
  Bitmap back(high);
  ASSERT_EQ(Ok, back.GetLastStatus());
  GUID raw;
  back.GetRawFormat(&raw);
  EXPECT_TRUE(IsEqualGUID(ImageFormatJPEG, raw));
  EXPECT_EQ(96u, back.GetHeight());
  low->Release();
  high->Release();
  bad->Release();
}

namespace {

// A memory stream as the system's: reads of at most `step` bytes, and E_FAIL once nothing is left.
class EndFailingStream : public IStream {
 public:
  EndFailingStream(std::string data, ULONG step) : data_(std::move(data)), step_(step) {}
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The count is fixed because the test owns the object on its stack; Release must not delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    // The smallest of the request, the step and what is left. With 20 bytes and a step of 7, large
    // requests get 7, 7 and 6 bytes, then E_FAIL. A short read still returns S_OK, so the reader
    // has to go on asking.
    ULONG n = std::min<ULONG>({cb, step_, static_cast<ULONG>(data_.size() - position_)});
    if (n == 0) return E_FAIL;
    std::memcpy(pv, data_.data() + position_, n);
    position_ += n;
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }
  STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  // Seek and Stat are refused, so a reader can neither rewind nor learn the size in advance.
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

 private:
  std::string data_;
  // Stays at or below the size of data_, so the subtraction in Read cannot wrap.
  size_t position_ = 0;
  ULONG step_;
};

}  // namespace

TEST_F(GdiplusTest, StreamWhoseReadFailsAtTheEndDecodes) {
  CLSID png;
  ASSERT_TRUE(EncoderClsid(L"image/png", &png));
  Bitmap picture(2, 2, PixelFormat32bppRGB);
  Paint4(picture);
  IStream* saved = nullptr;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &saved));
  ASSERT_EQ(Ok, picture.Save(saved, &png));
  std::string bytes(static_cast<size_t>(StreamSize(saved)), '\0');
  Rewind(saved);
  saved->Read(&bytes[0], static_cast<ULONG>(bytes.size()), nullptr);
  saved->Release();

  // Whole data in one read, then in short reads; the failing read after them ends the data.
  for (ULONG step : {static_cast<ULONG>(bytes.size()), 7u}) {
    // Declared before the Bitmap and so destroyed after it, which keeps the stream alive as long
    // as the picture.
    EndFailingStream stream(bytes, step);
    Bitmap back(&stream);
    ASSERT_EQ(Ok, back.GetLastStatus()) << step;
    EXPECT_EQ(PixelOf(back, 1, 0), PixelOf(picture, 1, 0));
    EXPECT_EQ(PixelOf(back, 0, 1), PixelOf(picture, 0, 1));
  }
  // No data at all, and data cut short, are no picture.
  EndFailingStream empty("", 16);
  EXPECT_NE(Ok, Bitmap(&empty).GetLastStatus());
  // Half of the file keeps a valid PNG start, so this failure comes from the missing data, not
  // from an unknown format.
  EndFailingStream cut(bytes.substr(0, bytes.size() / 2), 16);
  EXPECT_NE(Ok, Bitmap(&cut).GetLastStatus());
}
