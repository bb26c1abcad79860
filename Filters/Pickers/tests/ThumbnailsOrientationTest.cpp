// The thumbnails picker saves pictures upright whatever the row order of its RGB input.
#include <DirectShow/BaseClasses/CSource.h>
#include <DirectShow/BaseClasses/CSourceStream.h>
#include <DirectShow/DShow.h>
#include <DirectShow/EvCode.h>
#include <DirectShow/FilterGraph.h>
#include <DirectShow/Uuids.h>
#include <Pickers/CThumbnailsFilter.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr LONG kWidth = 16;
constexpr LONG kHeight = 8;
// The picture must differ between top and bottom for a flip to show: upside down, the red would be
// in rows 6 and 7 instead of 0 and 1.
constexpr LONG kRedRows = 2;  // the top of the picture is red, the rest blue

// {4E2B7A90-61C3-4D5E-8F1A-3B9C0D2E6F71}
DEFINE_GUID(CLSID_OneFrameSource, 0x4E2B7A90, 0x61C3, 0x4D5E, 0x8F, 0x1A, 0x3B, 0x9C, 0x0D, 0x2E, 0x6F, 0x71);

// One RGB frame with its rows in the order the header's height says.
class FramePin : public CSourceStream {
 public:
  FramePin(CSource* source, WORD bits, LONG height, HRESULT* phr)
      : CSourceStream(L"Frame pin", phr, source, L"Out"), m_bits(bits), m_height(height) {}

  HRESULT GetMediaType(CMediaType* pmt) override {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih) return E_OUTOFMEMORY;
    *vih = VIDEOINFOHEADER{};
    // In units of 100 ns: 400000 is 40 ms, or 25 frames a second.
    vih->AvgTimePerFrame = 400000;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = kWidth;
    // The sign is passed on as it is, since it alone tells the receiver the row order: positive
    // for bottom-up, negative for top-down.
    vih->bmiHeader.biHeight = m_height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = m_bits;
    vih->bmiHeader.biCompression = BI_RGB;
    // Uses kHeight rather than m_height, which is negative for top-down rows and would spoil the
    // size.
    vih->bmiHeader.biSizeImage = DWORD(Stride() * kHeight);
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetSubtype(m_bits == 32 ? &MEDIASUBTYPE_RGB32 : &MEDIASUBTYPE_RGB24);
    pmt->SetFormatType(&FORMAT_VideoInfo);
    pmt->SetSampleSize(vih->bmiHeader.biSizeImage);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 1;
    request->cbBuffer = Stride() * kHeight;
    // The request may come in with no alignment set; 1 is the smallest valid value.
    if (request->cbAlign < 1) request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    // S_FALSE makes the base class end the stream, so the graph completes after exactly one frame.
    // m_sent is not reset, so a source serves for one run only.
    if (m_sent) return S_FALSE;
    m_sent = true;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data))) return E_FAIL;
    const LONG bytes = m_bits / 8;
    for (LONG y = 0; y < kHeight; ++y) {
      // y counts picture rows from the top. For bottom-up input, y = 0 goes to memory row 7 and y
      // = 7 to row 0; for top-down input both numbers are the same.
      const LONG memoryRow = m_height > 0 ? kHeight - 1 - y : y;
      BYTE* row = data + memoryRow * Stride();
      for (LONG x = 0; x < kWidth; ++x) {
        BYTE* p = row + x * bytes;
        const bool red = y < kRedRows;
        p[0] = red ? 0 : 255;  // blue
        p[1] = 0;
        p[2] = red ? 255 : 0;  // red
        if (bytes == 4) p[3] = 255;
      }
    }
    sample->SetActualDataLength(Stride() * kHeight);
    REFERENCE_TIME start = 0, stop = 400000;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    return S_OK;
  }

 private:
  // RGB rows are padded to a multiple of 4 bytes. For 16 pixels this gives 64 bytes at 32 bits and
  // 48 at 24 bits, so no padding arises at this width.
  LONG Stride() const { return ((kWidth * m_bits + 31) / 32) * 4; }
  WORD m_bits;
  LONG m_height;
  bool m_sent = false;
};

class FrameSource : public CSource {
 public:
  FrameSource(WORD bits, LONG height) : CSource(L"One frame source", nullptr, CLSID_OneFrameSource) {
    HRESULT hr = S_OK;
    // The pointer can be dropped: the CSourceStream constructor adds the pin to the source, and
    // the source deletes its pins when it is destroyed.
    new FramePin(this, bits, height, &hr);
  }
};

// Returns the filter's first pin with a reference that the caller must release, or null when there
// is none.
IPin* PinOf(IBaseFilter* filter) {
  IEnumPins* pins = nullptr;
  IPin* pin = nullptr;
  if (SUCCEEDED(filter->EnumPins(&pins))) {
    pins->Next(1, &pin, nullptr);
    pins->Release();
  }
  return pin;
}

// The saved picture as RGB24 rows, top first, decoded by ffmpeg.
std::vector<unsigned char> Decode(const std::string& path, LONG width, LONG height) {
  const std::string command = "ffmpeg -nostdin -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -";
  std::vector<unsigned char> rgb;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return rgb;
  unsigned char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) rgb.insert(rgb.end(), buffer, buffer + n);
  pclose(pipe);
  // A 16 by 8 picture must give 384 bytes, the cropped 16 by 4 one 192. Any other amount, also
  // none when ffmpeg fails or finds no file, becomes an empty vector, which the test rejects.
  if (rgb.size() != size_t(width * height * 3)) rgb.clear();
  return rgb;
}

struct ScratchDir {
  std::string path;
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mc_thumbs_XXXXXX").string();
    // mkdtemp puts the real name into pattern in place. On failure path stays empty, which the
    // test checks and the destructor skips.
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchDir() {
    // The error_code form doesn't throw, as a destructor must not.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

struct OrientationCase {
  const char* name;
  WORD bits;
  LONG height;          // positive: bottom-up rows
  LONG cropBottom;      // percent cut off at the bottom
};

TEST(ThumbnailsOrientation, PicturesAreSavedUpright) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  ASSERT_TRUE(SUCCEEDED(McRegisterStreamingClasses()));
  const OrientationCase cases[] = {
      {"RGB32 bottom-up", 32, kHeight, 0},
      {"RGB32 top-down", 32, -kHeight, 0},
      {"RGB24 bottom-up", 24, kHeight, 0},
      {"RGB32 bottom-up, bottom half cropped", 32, kHeight, 50},
  };
  for (const OrientationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so that a picture left by an earlier case can't be taken
    // for this one's.
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));

    auto* source = new FrameSource(c.bits, c.height);
    // The test's own reference, which keeps the source alive after the graph is released and is
    // given back at the end of the case.
    source->AddRef();
    HRESULT hr = S_OK;
    CUnknown* made = CThumbnailsFilter::CreateInstance(nullptr, &hr);
    ASSERT_TRUE(made);
    IBaseFilter* thumbs = nullptr;
    made->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&thumbs));
    IThumbsPicker* picker = nullptr;
    ASSERT_EQ(thumbs->QueryInterface(IID_IThumbsPicker, reinterpret_cast<void**>(&picker)), S_OK);
    picker->SetFormat(3);  // BMP
    // The slash at the end makes the prefix a bare directory, so the file name is just the number:
    // prefix + 00000000.bmp.
    const std::wstring prefix = std::filesystem::path(dir.path + "/").wstring();
    picker->SetFileName(prefix.c_str());
    if (c.cropBottom) {
      const CropMargins margins{0, 0, 0, c.cropBottom};
      picker->SetCrop(&margins);
    }
    ASSERT_EQ(graph->AddFilter(source, L"source"), S_OK);
    ASSERT_EQ(graph->AddFilter(thumbs, L"thumbnails"), S_OK);
    IPin* out = PinOf(source);
    IPin* in = PinOf(thumbs);
    // A direct connection puts no converter between the pins, so the thumbnails filter gets the
    // rows in the very order FramePin wrote them.
    ASSERT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    // Waits at most 20 seconds, so a graph that never completes fails the test instead of hanging
    // it.
    EXPECT_EQ(events->WaitForCompletion(20000, &code), S_OK);
    control->Stop();

    // With 50 percent cut off, 8 - 8 * 50 / 100 leaves 4 rows.
    const LONG height = kHeight - kHeight * c.cropBottom / 100;
    const std::vector<unsigned char> rgb = Decode(dir.path + "/00000000.bmp", kWidth, height);
    ASSERT_FALSE(rgb.empty());
    auto red = [&](LONG y) {
      // Looks at the middle pixel of the row; for y = 1 its offset is (16 + 8) * 3 = 72. The
      // decoded bytes are in the order red, green, blue, the reverse of what FillBuffer wrote.
      const unsigned char* p = &rgb[size_t(y * kWidth + kWidth / 2) * 3];
      return p[0] > 200 && p[2] < 50;
    };
    // In the cropped case rows 0 and 1 must still be red. Had the crop taken the top half instead,
    // all four rows would be blue.
    for (LONG y = 0; y < height; ++y) EXPECT_EQ(red(y), y < kRedRows) << "row " << y;

    out->Release();
    in->Release();
    picker->Release();
    control->Release();
    events->Release();
    graph->Release();
    thumbs->Release();
    source->Release();
  }
  CoUninitialize();
}

}  // namespace
