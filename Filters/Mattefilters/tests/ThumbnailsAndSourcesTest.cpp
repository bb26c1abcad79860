// The thumbnails picker on timed pictures, and the audio source's settings and idle behaviour.
#include <DirectShow/BaseClasses/CUnknown.h>
#include <Pickers/PickerInterfaces.h>
#include <Sources/SourceInterfaces.h>
#include <Win32/Windows.h>

#include <filesystem>
#include <set>

#include "FilterTestSupport.h"
#include "TestFilters.h"

using namespace mftest;

namespace {

// One picture of the timed source in units of 100 ns: 40 ms.
constexpr REFERENCE_TIME kFrame = 400000;

// Returns a sorted set, so the order in which the directory lists its entries does not matter and
// a surplus file fails the comparison just as a missing one does.
std::set<std::string> FilesIn(const std::string& path) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.insert(entry.path().filename().string());
  return names;
}

// One run of the picker. An interval of -1 picks every picture; naming mode 0 numbers the files
// from zero, and mode 1 builds the name from the picture's time.
struct ThumbnailCase {
  const char* name;
  REFERENCE_TIME interval;
  LONG namingMode;
  std::vector<REFERENCE_TIME> starts;
  std::set<std::string> files;
};

}  // namespace

// Each case gets its own directory and graph, so neither files nor picker state carry over to the
// next one.
TEST(Thumbnails, PicksAtTheIntervalAndKeepsPickingAfterAGap) {
  std::vector<REFERENCE_TIME> steady;
  // Sixty pictures reach from 0 to 2.36 s, which leaves room for exactly three picks at 0, 1 and 2
  // s.
  for (int i = 0; i < 60; ++i) steady.push_back(i * kFrame);
  // In the one-second gap case the pictures start at 0, 0.04, 1.6, 1.64 and 2 s; those at 1.6 and
  // 1.64 s give no file, and the one at 2 s becomes number 1. In the last case 37234560000 units
  // are 3723.456 s, which is 1 h 2 min 3.456 s and gives 010203456.
  const ThumbnailCase cases[] = {
      {"every frame across a gap", -1, 0, {0, kFrame, 5 * kFrame, 6 * kFrame},
       {"00000000.bmp", "00000001.bmp", "00000002.bmp", "00000003.bmp"}},
      {"one a second", 10000000, 0, steady, {"00000000.bmp", "00000001.bmp", "00000002.bmp"}},
      // The pick at 1 s falls into the gap; picking goes on at 2 s.
      {"one a second across a gap", 10000000, 0, {0, kFrame, 40 * kFrame, 41 * kFrame, 50 * kFrame},
       {"00000000.bmp", "00000001.bmp"}},
      {"named by time", -1, 1, {37234560000LL}, {"010203456.bmp"}},
  };
  for (const ThumbnailCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Graph graph;
    graph.NoClock();
    std::vector<TimedSample> samples;
    for (size_t i = 0; i < c.starts.size(); ++i) {
      samples.push_back({c.starts[i], c.starts[i] + kFrame, FALSE, static_cast<BYTE>(i + 1)});
    }
    // The query takes the first counted reference on the new source; the Release at the end of the
    // loop body gives it back.
    IBaseFilter* source = nullptr;
    (new CTimedSource(true, 0, samples))->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&source));
    graph.builder->AddFilter(source, L"Timed source");
    IBaseFilter* thumbs = graph.Add(CLSID_ThumbnailsFilter, L"Thumbnails");
    IThumbsPicker* picker = nullptr;
    thumbs->QueryInterface(IID_IThumbsPicker, reinterpret_cast<void**>(&picker));
    picker->SetFormat(3);
    picker->SetInterval(c.interval);
    picker->SetNamingMode(c.namingMode);
    picker->SetFileName(Wide(dir.path + "/").c_str());
    IPin* out = FindPin(source, PINDIR_OUTPUT);
    IPin* in = FindPin(thumbs, PINDIR_INPUT);
    ASSERT_EQ(graph.builder->ConnectDirect(out, in, nullptr), S_OK);
    EXPECT_EQ(picker->IsComplete(), S_FALSE);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    EXPECT_TRUE(graph.WaitForEvent(EC_COMPLETE, 20000));
    EXPECT_EQ(picker->IsComplete(), S_OK);
    // The last time is the stop time of the last picture received, picked or not: in the steady
    // case it is 60 * 400000 = 24000000, although the last pick starts at 20000000.
    REFERENCE_TIME last = 0;
    picker->GetLastTime(&last);
    EXPECT_EQ(last, c.starts.back() + kFrame);
    graph.control->Stop();
    EXPECT_EQ(FilesIn(dir.path), c.files);
    out->Release();
    in->Release();
    picker->Release();
    thumbs->Release();
    source->Release();
  }
}

TEST(AudioSource, FormatSettings) {
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_BrixAudioSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&filter)),
            S_OK);
  IBrixAudioSource* audio = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IBrixAudioSource, reinterpret_cast<void**>(&audio)), S_OK);
  LONG on = 0;
  // This query comes before anything has asked the filter for its pin, so it also covers creating
  // the pin through a settings call.
  EXPECT_EQ(audio->GetExternalSync(&on), S_OK);  // the pin is made on demand
  EXPECT_EQ(on, TRUE);
  LONG value = 0;
  EXPECT_EQ(audio->GetByteRate(&value), S_OK);
  EXPECT_EQ(value, 176);
  WAVEFORMATEX* format = nullptr;
  struct RateCase {
    LONG rate;
    DWORD bytesPerSecond;
    DWORD samplesPerSecond;
  };
  // Rates below 1000 count as thousands of bytes, and from 1000 on as plain bytes: 999 gives
  // 999000 but 1000 gives 1000. The sample rate follows by dividing by the 4 bytes of a 16-bit
  // stereo block, so 176000 / 4 = 44000.
  for (const RateCase& c : {RateCase{176, 176000, 44000}, RateCase{176400, 176400, 44100}, RateCase{999, 999000, 249750},
                            RateCase{1000, 1000, 250}}) {
    ASSERT_EQ(audio->SetByteRate(c.rate), S_OK);
    ASSERT_EQ(audio->GetFormat(&format), S_OK);
    EXPECT_EQ(format->nAvgBytesPerSec, c.bytesPerSecond) << c.rate;
    EXPECT_EQ(format->nSamplesPerSec, c.samplesPerSecond) << c.rate;
  }
  EXPECT_EQ(audio->SetByteRate(-1), E_INVALIDARG);
  EXPECT_EQ(audio->SetByteRate(176400), S_OK);
  // Changing the channels keeps the byte rate and recomputes the rest: one 16-bit channel makes
  // blocks of 2 bytes, and 176400 / 2 = 88200 samples a second.
  EXPECT_EQ(audio->SetChannels(1), S_OK);
  ASSERT_EQ(audio->GetFormat(&format), S_OK);
  EXPECT_EQ(format->nBlockAlign, 2);
  EXPECT_EQ(format->nSamplesPerSec, 88200u);
  EXPECT_EQ(audio->SetChannels(3), E_INVALIDARG);
  CoTaskMemFree(format);
  audio->Release();
  filter->Release();
}

// An idle source must neither deliver samples nor end the stream; an early end would show up as
// EC_COMPLETE within the 300 ms.
TEST(AudioSource, WithoutAProviderSendsNothingUntilOneIsSet) {
  Graph graph;
  graph.NoClock();
  IBaseFilter* source = graph.Add(CLSID_BrixAudioSource, L"Audio source");
  // The typed pointer is kept only to read the counter. The reference in sinkFilter keeps the
  // object alive, so the pointer must not be used after that is released.
  auto* sink = new CAnySink();
  IBaseFilter* sinkFilter = nullptr;
  sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinkFilter));
  graph.builder->AddFilter(sinkFilter, L"Sink");
  IPin* out = FindPin(source, PINDIR_OUTPUT);
  IPin* in = FindPin(sinkFilter, PINDIR_INPUT);
  ASSERT_EQ(graph.builder->ConnectDirect(out, in, nullptr), S_OK);
  ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
  EXPECT_FALSE(graph.WaitForEvent(EC_COMPLETE, 300));
  EXPECT_EQ(sink->received.load(), 0);
  graph.control->Stop();
  out->Release();
  in->Release();
  sinkFilter->Release();
  source->Release();
}

TEST(VideoSource, SettingsAndOfferedType) {
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_BrixD3DVideoSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&filter)),
            S_OK);
  IBrixD3DVideoSource* video = nullptr;
  IBaseVideoSource* base = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IBrixD3DVideoSource, reinterpret_cast<void**>(&video)), S_OK);
  ASSERT_EQ(filter->QueryInterface(IID_IBaseVideoSource, reinterpret_cast<void**>(&base)), S_OK);
  // Both queries must lead to the same base interface, so settings made through either pointer
  // reach one object.
  EXPECT_EQ(static_cast<IBaseVideoSource*>(video), base);
  SIZE size{};
  LONG value = 0;
  REFERENCE_TIME frameTime = 0;
  video->GetSize(&size);
  video->GetPixelFormat(&value);
  video->GetAvgTimePerFrame(&frameTime);
  EXPECT_EQ(size.cx, 1920);
  EXPECT_EQ(size.cy, 1080);
  EXPECT_EQ(value, 5);
  // The default is 30 pictures a second: 10000000 / 30, rounded down.
  EXPECT_EQ(frameTime, 333333);
  EXPECT_EQ(video->SetFrameRate(25), S_OK);
  video->GetAvgTimePerFrame(&frameTime);
  EXPECT_EQ(frameTime, 400000);
  EXPECT_EQ(video->SetFrameRate(31), E_INVALIDARG);
  EXPECT_EQ(video->SetFrameRate(0), E_INVALIDARG);
  EXPECT_EQ(video->SetAvgTimePerFrame(0), E_INVALIDARG);

  // YV12 is offered top-down with 12 bits and two bytes a pixel of buffer.
  video->SetSize(1280, 720);
  // Size and pixel format are set before the types are enumerated, because the offered type is
  // expected to carry both.
  video->SetPixelFormat(7);
  IPin* out = FindPin(filter, PINDIR_OUTPUT);
  ASSERT_NE(out, nullptr);
  IEnumMediaTypes* types = nullptr;
  ASSERT_EQ(out->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* mt = nullptr;
  ASSERT_EQ(types->Next(1, &mt, nullptr), S_OK);
  EXPECT_EQ(mt->subtype, MEDIASUBTYPE_YV12);
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
  // A negative height marks rows stored from the top down.
  EXPECT_EQ(vih->bmiHeader.biHeight, -720);
  EXPECT_EQ(vih->bmiHeader.biBitCount, 12);
  // That is 1843200 bytes, more than the 1382400 that 12 bits a pixel would fill.
  EXPECT_EQ(vih->bmiHeader.biSizeImage, 1280u * 720u * 2u);
  EXPECT_EQ(out->QueryAccept(mt), S_OK);
  // Frees the format block together with the structure, so vih must not be used from here on.
  DeleteMediaType(mt);
  // The pin offers exactly one type, the one for the current settings.
  EXPECT_NE(types->Next(1, &mt, nullptr), S_OK);
  types->Release();
  out->Release();
  base->Release();
  video->Release();
  filter->Release();
}
