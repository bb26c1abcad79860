// A still picture played by the image source into the Direct3D video picker.
#include <MediaRuntime/IDirect3DProvider.h>
#include <Win32/Windows.h>
#include <Pickers/PickerInterfaces.h>
#include <Sources/SourceInterfaces.h>

#include "FilterTestSupport.h"

using namespace mftest;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// An asymmetric picture: a gradient with a red block at the top left.
std::vector<unsigned char> MakePicture() {
  std::vector<unsigned char> rgb(kWidth * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      unsigned char* p = &rgb[(y * kWidth + x) * 3];
      // No channel wraps for 64 x 48: red reaches 63 * 4 = 252, green 47 * 5 = 235, and blue falls
      // no lower than 255 - 63 - 47 = 145. Larger dimensions would need other factors.
      p[0] = static_cast<unsigned char>(x * 4);
      p[1] = static_cast<unsigned char>(y * 5);
      p[2] = static_cast<unsigned char>(255 - x - y);
      // The 10 x 8 block sits in one corner only, so a flipped or mirrored picture differs from
      // the original, and pure red exposes swapped channels.
      if (x < 10 && y < 8) p[0] = 255, p[1] = 0, p[2] = 0;
    }
  }
  return rgb;
}

// Writes the bytes as headerless RGB and lets ffmpeg turn them into a PNG. The raw file carries no
// dimensions, so the size and pixel format on the command line must match MakePicture. PNG is
// lossless, which allows the exact comparison later.
std::string WritePng(const ScratchDir& dir, const std::vector<unsigned char>& rgb) {
  const std::string raw = dir.Path("picture.rgb");
  FILE* f = std::fopen(raw.c_str(), "wb");
  std::fwrite(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
  const std::string png = dir.Path("picture.png");
  int status = 0;
  RunCommand("ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
          " -i '" + raw + "' '" + png + "'",
      &status);
  EXPECT_EQ(status, 0);
  return png;
}

}  // namespace

TEST(ImageSource, PlaysUprightPicturesOnTheFramesGridIntoThePicker) {
  ScratchDir dir;
  const std::vector<unsigned char> rgb = MakePicture();
  const std::string png = WritePng(dir, rgb);
  Graph graph;
  IBaseFilter* source = graph.Add(CLSID_BrixImageSource, L"Image source");
  IBaseFilter* pickerFilter = graph.Add(CLSID_Direct3DVideoPicker, L"Video picker");
  ASSERT_TRUE(source && pickerFilter);

  IFileSourceFilter* file = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file)), S_OK);
  // A missing file fails and leaves the filter as it was.
  EXPECT_EQ(file->Load(Wide(dir.Path("missing.png")).c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  const std::string text = dir.Path("text.png");
  RunCommand("echo not a picture > '" + text + "'");
  EXPECT_TRUE(FAILED(file->Load(Wide(text).c_str(), nullptr)));
  LPOLESTR name = nullptr;
  // Neither failed Load may leave a name behind: the call succeeds but the name stays null.
  EXPECT_EQ(file->GetCurFile(&name, nullptr), S_OK);
  EXPECT_EQ(name, nullptr);
  ASSERT_EQ(file->Load(Wide(png).c_str(), nullptr), S_OK);
  // This time a picture is already loaded. The failed Load must not replace it, which the name and
  // format read next confirm.
  EXPECT_TRUE(FAILED(file->Load(Wide(text).c_str(), nullptr)));
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(file->GetCurFile(&name, &mt), S_OK);
  EXPECT_EQ(std::wstring(name), Wide(png));
  CoTaskMemFree(name);
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
  // A positive biHeight marks a bottom-up bitmap, so the rows have to be turned over somewhere
  // before the top-first comparison below succeeds.
  EXPECT_EQ(vih->bmiHeader.biWidth, kWidth);
  EXPECT_EQ(vih->bmiHeader.biHeight, kHeight);
  // GetCurFile hands over both the name and the format block, and the caller frees each with
  // CoTaskMemFree.
  CoTaskMemFree(mt.pbFormat);

  IExternalSync* sync = nullptr;
  ASSERT_EQ(pickerFilter->QueryInterface(IID_IExternalSync, reinterpret_cast<void**>(&sync)), S_OK);
  EXPECT_EQ(sync->SetSyncFlags(2), S_OK);
  IPin* out = FindPin(source, PINDIR_OUTPUT);
  // The picker is already in the graph, so Render can connect to it without being told which
  // filter to use.
  ASSERT_EQ(graph.builder->Render(out), S_OK);
  out->Release();

  IDirect3DVideoPicker* picker = nullptr;
  ASSERT_EQ(pickerFilter->QueryInterface(IID_IDirect3DVideoPicker, reinterpret_cast<void**>(&picker)), S_OK);
  IDirect3DProvider* provider = nullptr;
  ASSERT_EQ(pickerFilter->QueryInterface(IID_IDirect3DProvider, reinterpret_cast<void**>(&provider)), S_OK);
  IDirect3DSurface9* target = nullptr;
  // A system memory surface can be locked and read by the CPU, which the pixel comparison needs.
  ASSERT_EQ(provider->CreateOffscreenSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &target), S_OK);
  ASSERT_TRUE(SUCCEEDED(graph.control->Run()));

  // The consumer takes pictures as they come; back pressure keeps each one until it is taken.
  std::vector<REFERENCE_TIME> starts;
  // Bounds the polling to 20 seconds. If fewer than four pictures arrive by then, the size check
  // after the loop fails.
  const DWORD deadline = GetTickCount() + 20000;
  while (starts.size() < 4 && GetTickCount() < deadline) {
    REFERENCE_TIME start = -1, stop = -1;
    const HRESULT hr = picker->GetFrame(target, &start, &stop);
    // E_FAIL is taken as no picture being ready yet, so the loop sleeps briefly and asks again.
    // Another failure code ends the test.
    if (hr == E_FAIL) {
      Sleep(10);
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    // Times are in units of 100 ns, so 2000000 is 0.2 s, or five pictures a second. Each start
    // must also be a multiple of that, for example 0, 2000000, 4000000.
    EXPECT_EQ(stop - start, 2000000);
    EXPECT_EQ(start % 2000000, 0);
    starts.push_back(start);
    D3DLOCKED_RECT rect;
    ASSERT_EQ(target->LockRect(&rect, nullptr, D3DLOCK_READONLY), S_OK);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      // Rows are found through Pitch because the driver may pad them beyond the 64 * 4 = 256 bytes
      // of pixels.
      const BYTE* row = static_cast<const BYTE*>(rect.pBits) + y * rect.Pitch;
      for (int x = 0; x < kWidth; ++x) {
        const unsigned char* expected = &rgb[(y * kWidth + x) * 3];
        // A8R8G8B8 lies in memory as blue, green, red, alpha, while the source picture is red,
        // green, blue. Byte 2 is therefore compared with expected[0] and byte 0 with expected[2].
        // Alpha is not compared.
        const bool bad = row[x * 4 + 2] != expected[0] || row[x * 4 + 1] != expected[1] || row[x * 4] != expected[2];
        // The counter moves only for a bad pixel, and only the first one is printed, so a wholly
        // wrong picture gives one detailed message and one total.
        if (bad && wrong++ == 0) {
          ADD_FAILURE() << "first difference at " << x << "," << y << ": " << int(row[x * 4 + 2]) << " "
                        << int(row[x * 4 + 1]) << " " << int(row[x * 4]) << " instead of " << int(expected[0]) << " "
                        << int(expected[1]) << " " << int(expected[2]);
        }
      }
    }
    target->UnlockRect();
    EXPECT_EQ(wrong, 0) << "picture at " << start;
  }
  ASSERT_EQ(starts.size(), 4u);
  // Multiples of 0.2 s alone would still allow gaps or repeats. The exact difference between
  // neighbours shows that no picture was lost or delivered twice.
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 2000000);
  graph.control->Stop();
  // After Stop nothing is left to take.
  EXPECT_EQ(picker->GetFrame(target, nullptr, nullptr), E_FAIL);

  target->Release();
  provider->Release();
  picker->Release();
  sync->Release();
  file->Release();
  source->Release();
  pickerFilter->Release();
}
