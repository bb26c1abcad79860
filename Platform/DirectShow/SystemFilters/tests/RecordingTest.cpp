// Recording graphs: test source -> (compressor) -> AVI Mux -> File Writer, read back with ffmpeg.
#include <SystemFilters/SystemFilterIds.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "GraphHelpers.h"
#include "TestMedia.h"
#include "TestPushSource.h"
#include "TestSinks.h"

using namespace systest;

namespace {

// Builds recording graphs from a pushing test source, the AVI mux and the file writer, runs them,
// and checks the written file by probing and decoding it with ffmpeg. A Recording joins mux to
// writer when constructed; Feed then connects one source pin per call, and RunToEnd runs the graph
// until completion. Tests that read a Recording's file back keep it in an inner scope, so that its
// destructor has stopped the graph and released the filters before the file is opened. Other tests
// ask the mux or the writer directly about settings, refusals and failures.
struct Recording {
  TestGraph graph;
  IBaseFilter* source = nullptr;
  IBaseFilter* mux = nullptr;
  IBaseFilter* writer = nullptr;

  Recording(const PushSettings& settings, const std::string& path) {
    source = AsFilter(new CTestPushSource(settings));
    mux = CreateFilter(CLSID_AviDest);
    writer = CreateFilter(CLSID_FileWriter);
    EXPECT_NE(mux, nullptr);
    EXPECT_NE(writer, nullptr);
    // Fatal assertions cannot be used in a constructor, so a missing filter is noted by EXPECT and
    // the rest is left out by a plain return.
    if (!mux || !writer) return;
    EXPECT_EQ(graph.builder->AddFilter(source, L"Source"), S_OK);
    EXPECT_EQ(graph.builder->AddFilter(mux, L"AVI Mux"), S_OK);
    EXPECT_EQ(graph.builder->AddFilter(writer, L"File Writer"), S_OK);
    IFileSinkFilter* sink = nullptr;
    EXPECT_EQ(writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink)), S_OK);
    const std::wstring name = Wide(path);
    EXPECT_EQ(sink->SetFileName(name.c_str(), nullptr), S_OK);
    sink->Release();
    // ConnectPins takes over the references that FindPin returns, so nothing is left to release
    // here.
    EXPECT_EQ(ConnectPins(FindPin(mux, PINDIR_OUTPUT), FindPin(writer, PINDIR_INPUT)), S_OK);
  }
  // Stops the graph before the references go. The graph member is destroyed after this body, so it
  // outlives these three references.
  ~Recording() {
    graph.control->Stop();
    SafeRelease(source);
    SafeRelease(mux);
    SafeRelease(writer);
  }
  // Connects two pins directly and releases them.
  HRESULT ConnectPins(IPin* out, IPin* in) {
    // A pin that was not found arrives as null and becomes E_POINTER, so callers see a failed
    // connection instead of a call with null.
    HRESULT hr = out && in ? graph.builder->ConnectDirect(out, in, nullptr) : E_POINTER;
    SafeRelease(out);
    SafeRelease(in);
    return hr;
  }
  // Source pin n straight into the mux's next free input, or through a filter first.
  HRESULT Feed(int sourcePin, IBaseFilter* through = nullptr) {
    IPin* out = FindPin(source, PINDIR_OUTPUT, sourcePin);
    // The filter joins the graph here, but the caller keeps its own reference and has to release
    // it.
    if (through) {
      EXPECT_EQ(graph.builder->AddFilter(through, nullptr), S_OK);
      HRESULT hr = ConnectPins(out, FindPin(through, PINDIR_INPUT));
      if (FAILED(hr)) return hr;
      // The first connection has already released the source pin, so the variable is reused for
      // the filter's output. That side comes second because a transform can offer output types
      // once its input type is known.
      out = FindPin(through, PINDIR_OUTPUT);
    }
    int inputs = 0;
    // Counts the mux's inputs by asking for rising indexes until none is found, then uses the
    // last. This relies on the mux keeping its free input at the end: with stream 0 connected and
    // one free pin behind it, the count is 2 and index 1 is taken.
    for (IPin* p; (p = FindPin(mux, PINDIR_INPUT, inputs)) != nullptr; ++inputs) p->Release();
    return ConnectPins(out, FindPin(mux, PINDIR_INPUT, inputs - 1));
  }
  // Runs to the end of the file; the EC_COMPLETE count is returned in completions.
  bool RunToEnd(int* completions = nullptr) {
    // Run may return S_FALSE while the change of state is still under way, so success is tested
    // with FAILED and not against S_OK.
    if (FAILED(graph.control->Run())) return false;
    std::vector<LONG> seen;
    const bool done = graph.WaitForEvent(EC_COMPLETE, 20000, nullptr, &seen);
    // Stopping ends the streaming first, so that a late second completion is already queued when
    // the events are drained.
    graph.control->Stop();
    seen = graph.DrainEvents();
    // The 1 stands for the event that ended the wait, and the drained events add further ones. The
    // count therefore means something only when the result is true.
    if (completions) *completions = 1 + static_cast<int>(CountOf(seen, EC_COMPLETE));
    return done;
  }
};

}  // namespace

TEST(AviRecording, VideoAndSoundComeBackUnchanged) {
  ScratchDir dir;
  const std::string path = dir.Path("record.avi");
  PushSettings s;
  s.frames = 12;
  {
    Recording r(s, path);
    // The order of the Feed calls decides the stream numbers in the file: pin 0 carries the video
    // and becomes stream 0, pin 1 the sound and becomes stream 1.
    ASSERT_EQ(r.Feed(0), S_OK);
    ASSERT_EQ(r.Feed(1), S_OK);
    int completions = 0;
    ASSERT_TRUE(r.RunToEnd(&completions));
    // Two streams end, but they go into one file, so the graph must tell completion once.
    EXPECT_EQ(completions, 1);
  }
  auto streams = ProbeStreams(path);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["codec_type"], "video");
  EXPECT_EQ(streams[0]["width"], "64");
  EXPECT_EQ(streams[0]["height"], "48");
  EXPECT_EQ(streams[0]["r_frame_rate"], "25/1");
  EXPECT_EQ(streams[0]["nb_read_frames"], "12");
  EXPECT_EQ(streams[1]["codec_type"], "audio");
  EXPECT_EQ(streams[1]["sample_rate"], "44100");
  EXPECT_EQ(streams[1]["channels"], "2");

  EXPECT_TRUE(DecodeAudio(path) == PushedPcm(s)) << "the sound is not the bytes sent";
  size_t frames = 0;
  std::vector<uint8_t> video = DecodeVideo(path, s.width, s.height, &frames);
  ASSERT_EQ(frames, 12u);
  // A decoded picture takes 64 * 48 * 4 = 12288 bytes, so picture 11 starts at byte 135168.
  // PatternFrame reads the frame number back out of the pixels, which shows lost, repeated or
  // reordered pictures.
  for (size_t i = 0; i < frames; ++i)
    EXPECT_EQ(PatternFrame(video.data() + i * s.width * s.height * 4, s.width, s.height), int(i))
        << "frame " << i << " is not the upright picture sent";
}

// Needs no graph: the settings are put and read on a mux that stands alone.
TEST(AviRecording, InterleavingSettingsAreKeptAndChecked) {
  IBaseFilter* mux = CreateFilter(CLSID_AviDest);
  ASSERT_NE(mux, nullptr);
  IConfigInterleaving* config = nullptr;
  ASSERT_EQ(mux->QueryInterface(IID_IConfigInterleaving, reinterpret_cast<void**>(&config)), S_OK);
  EXPECT_EQ(config->put_Mode(INTERLEAVE_FULL), S_OK);
  // 7 is no interleaving mode. The refusal must also leave the earlier setting alone, which
  // get_Mode shows below.
  EXPECT_EQ(config->put_Mode(static_cast<InterleavingMode>(7)), E_INVALIDARG);
  InterleavingMode mode;
  EXPECT_EQ(config->get_Mode(&mode), S_OK);
  EXPECT_EQ(mode, INTERLEAVE_FULL);
  // Times are in units of 100 ns, so these are 0.5 s and 0.2 s.
  REFERENCE_TIME interleave = 5000000, preroll = 2000000;
  EXPECT_EQ(config->put_Interleaving(&interleave, &preroll), S_OK);
  // Cleared so that the values compared below must come from the mux and not from the put call's
  // variables.
  interleave = preroll = 0;
  EXPECT_EQ(config->get_Interleaving(&interleave, &preroll), S_OK);
  EXPECT_EQ(interleave, 5000000);
  EXPECT_EQ(preroll, 2000000);
  EXPECT_EQ(config->get_Mode(nullptr), E_POINTER);
  config->Release();
  mux->Release();
}

TEST(AviRecording, UninterleavedFileIsComplete) {
  ScratchDir dir;
  const std::string path = dir.Path("plain.avi");
  PushSettings s;
  {
    Recording r(s, path);
    IConfigInterleaving* config = nullptr;
    // The mode is set before the streams are connected and the graph runs.
    ASSERT_EQ(r.mux->QueryInterface(IID_IConfigInterleaving, reinterpret_cast<void**>(&config)), S_OK);
    EXPECT_EQ(config->put_Mode(INTERLEAVE_NONE), S_OK);
    config->Release();
    ASSERT_EQ(r.Feed(0), S_OK);
    ASSERT_EQ(r.Feed(1), S_OK);
    ASSERT_TRUE(r.RunToEnd());
  }
  EXPECT_TRUE(DecodeAudio(path) == PushedPcm(s));
  size_t frames = 0;
  DecodeVideo(path, s.width, s.height, &frames);
  EXPECT_EQ(frames, size_t(s.frames));
}

TEST(FileWriter, EmptiesALongerFileItWritesOver) {
  ScratchDir dir;
  const std::string path = dir.Path("old.avi");
  {
    // The inner scope closes the stream, so the junk is on disk before the writer opens the same
    // path.
    std::ofstream old(path, std::ios::binary);
    // 4 << 20 is 4194304 bytes, far more than the recording needs.
    std::string junk(4 << 20, 'x');
    old.write(junk.data(), junk.size());
  }
  PushSettings s;
  s.audio = false;
  s.frames = 3;
  {
    Recording r(s, path);
    ASSERT_EQ(r.Feed(0), S_OK);
    ASSERT_TRUE(r.RunToEnd());
  }
  const auto size = std::filesystem::file_size(path);
  // Three 64x48 pictures take 36864 bytes even at four bytes a pixel, so the limit leaves room for
  // headers and index. A file that kept its old length would have over 4 million bytes.
  EXPECT_LT(size, 100000u);
  auto streams = ProbeStreams(path);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0]["nb_read_frames"], "3");
}

TEST(FileWriter, WriteFailureReachesTheGraph) {
  // Linux lets /dev/full be opened but fails writes to it as if the disk were full. Systems
  // without it skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  PushSettings s;
  s.frames = 50;
  Recording r(s, "/dev/full");
  ASSERT_EQ(r.Feed(0), S_OK);
  ASSERT_EQ(r.Feed(1), S_OK);
  // Opening the device works, so Run succeeds and the failure has to arrive as an event from the
  // streaming.
  ASSERT_TRUE(SUCCEEDED(r.graph.control->Run()));
  LONG_PTR param = 0;
  std::vector<LONG> seen;
  ASSERT_TRUE(r.graph.WaitForEvent(EC_ERRORABORT, 20000, &param, &seen)) << "no EC_ERRORABORT";
  // The first parameter of EC_ERRORABORT carries the HRESULT of the failure.
  EXPECT_EQ(static_cast<HRESULT>(param), STG_E_MEDIUMFULL);
  r.graph.control->Stop();
  // One failure is reported once.
  EXPECT_EQ(CountOf(r.graph.DrainEvents(), EC_ERRORABORT), 0);
}

TEST(FileWriter, UnwritablePathStopsTheStart) {
  ScratchDir dir;
  PushSettings s;
  // The folder inside the scratch directory is not created. Setting the name still succeeds in the
  // constructor, so the path is first found unusable when the graph starts.
  Recording r(s, dir.Path("no such folder/file.avi"));
  ASSERT_EQ(r.Feed(0), S_OK);
  EXPECT_EQ(r.graph.control->Run(), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  // Starts as running, so a GetState call that writes nothing makes the check fail.
  OAFilterState state = State_Running;
  r.graph.control->GetState(1000, &state);
  EXPECT_EQ(state, State_Stopped);
}

TEST(FileWriter, FileNameIsCheckedAndKept) {
  IBaseFilter* writer = CreateFilter(CLSID_FileWriter);
  ASSERT_NE(writer, nullptr);
  IFileSinkFilter2* sink = nullptr;
  ASSERT_EQ(writer->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink)), S_OK);
  EXPECT_EQ(sink->SetFileName(nullptr, nullptr), E_POINTER);
  // 300 characters are more than the 260 of MAX_PATH.
  EXPECT_EQ(sink->SetFileName(std::wstring(300, L'a').c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(sink->SetFileName(L"/tmp/some file.avi", nullptr), S_OK);
  // GetCurFile allocates the string with the COM task allocator and the caller frees it. The null
  // second argument says that the media type is not wanted.
  LPOLESTR name = nullptr;
  ASSERT_EQ(sink->GetCurFile(&name, nullptr), S_OK);
  EXPECT_STREQ(name, L"/tmp/some file.avi");
  CoTaskMemFree(name);
  // The file is always emptied on start, which the mode tells.
  EXPECT_EQ(sink->SetMode(0), S_OK);
  EXPECT_EQ(sink->SetMode(0x10), E_INVALIDARG);
  DWORD mode = 0;
  EXPECT_EQ(sink->GetMode(&mode), S_OK);
  // Neither the accepted 0 nor the refused 0x10 has changed the reported mode.
  EXPECT_EQ(mode, static_cast<DWORD>(AM_FILE_OVERWRITE));
  sink->Release();
  writer->Release();
}

namespace {

// The filters listed in a category: friendly name and the filter bound from the moniker.
std::vector<std::pair<std::wstring, IBaseFilter*>> ListCategory(REFCLSID category) {
  std::vector<std::pair<std::wstring, IBaseFilter*>> result;
  ICreateDevEnum* devEnum = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&devEnum))))
    return result;
  IEnumMoniker* monikers = nullptr;
  // An empty category gives S_FALSE and no enumerator, which SUCCEEDED would let through, so the
  // result is compared with S_OK.
  if (devEnum->CreateClassEnumerator(category, &monikers, 0) == S_OK) {
    IMoniker* m = nullptr;
    while (monikers->Next(1, &m, nullptr) == S_OK) {
      std::wstring name;
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
        VARIANT v;
        VariantInit(&v);
        // The name is copied into the wstring before VariantClear frees the BSTR.
        if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr))) name = v.bstrVal;
        VariantClear(&v);
        bag->Release();
      }
      IBaseFilter* filter = nullptr;
      // A filter that cannot be bound stays null but is still listed under its name, so users of
      // the list check the pointer.
      m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
      result.emplace_back(name, filter);
      m->Release();
    }
    monikers->Release();
  }
  devEnum->Release();
  return result;
}

// Drops the references that ListCategory handed out with its list. Pointers picked from the list
// are borrowed and end here too.
void ReleaseAll(std::vector<std::pair<std::wstring, IBaseFilter*>>& list) {
  for (auto& e : list) SafeRelease(e.second);
}

}  // namespace

TEST(Compressors, VideoCompressorsFromTheCategoryMakeFilesFfmpegDecodes) {
  auto list = ListCategory(CLSID_VideoCompressorCategory);
  struct Case {
    std::wstring name;
    std::string codec;
  };
  for (const Case& c : {Case{L"Motion JPEG Compressor", "mjpeg"}, Case{L"MPEG-4 Part 2 Compressor", "mpeg4"}}) {
    SCOPED_TRACE(c.codec);
    IBaseFilter* compressor = nullptr;
    // The pointer is borrowed from the list, which keeps the reference until ReleaseAll.
    for (auto& e : list)
      if (e.first == c.name) compressor = e.second;
    ASSERT_NE(compressor, nullptr) << "not listed in the video compressor category";
    ScratchDir dir;
    const std::string path = dir.Path("compressed.avi");
    PushSettings s;
    s.audio = false;
    s.frames = 15;
    {
      Recording r(s, path);
      ASSERT_EQ(r.Feed(0, compressor), S_OK);
      ASSERT_TRUE(r.RunToEnd());
      // The compressor leaves the graph while the Recording still exists; the list's reference
      // keeps the filter alive afterwards.
      r.graph.builder->RemoveFilter(compressor);
    }
    auto streams = ProbeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]["codec_name"], c.codec);
    EXPECT_EQ(streams[0]["nb_read_frames"], "15");
    size_t frames = 0;
    std::vector<uint8_t> video = DecodeVideo(path, s.width, s.height, &frames);
    ASSERT_EQ(frames, 15u);
    // Lossy, but upright and close to what was sent.
    std::vector<uint8_t> sent(size_t(s.width) * s.height * 4);
    // Rebuilds picture 7 from the pattern, top row first and four bytes a pixel, in the layout
    // DecodeVideo returns.
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        uint32_t p = PatternPixel(7, x, y);
        std::memcpy(&sent[(size_t(y) * s.width + x) * 4], &p, 4);
      }
    // sent.size() is the size of one picture, so 7 * 12288 = 86016 is where the eighth decoded
    // picture starts.
    EXPECT_LT(MeanDifference(video.data() + 7 * sent.size(), sent.data(), sent.size(), true), 12.0);
  }
  ReleaseAll(list);
}

TEST(Compressors, AudioCompressorFromTheCategoryMakesMp3InAvi) {
  auto list = ListCategory(CLSID_AudioCompressorCategory);
  IBaseFilter* compressor = nullptr;
  for (auto& e : list)
    if (e.first == L"MPEG Layer-3 Compressor") compressor = e.second;
  ASSERT_NE(compressor, nullptr) << "not listed in the audio compressor category";
  ScratchDir dir;
  const std::string path = dir.Path("mp3.avi");
  PushSettings s;
  s.video = false;
  s.frames = 25;  // one second
  {
    Recording r(s, path);
    // With video switched off, the sound is the source's pin 0.
    ASSERT_EQ(r.Feed(0, compressor), S_OK);
    ASSERT_TRUE(r.RunToEnd());
    r.graph.builder->RemoveFilter(compressor);
  }
  auto streams = ProbeStreams(path);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0]["codec_name"], "mp3");
  EXPECT_EQ(streams[0]["sample_rate"], "44100");
  const size_t decoded = DecodeAudio(path).size();
  const size_t sent = PushedPcm(s).size();
  // The encoder pads to whole frames and adds its delay.
  EXPECT_GE(decoded, sent);
  // An MP3 frame holds 1152 samples here, at 4 bytes for both channels, so four frames allow 18432
  // extra bytes.
  EXPECT_LT(decoded, sent + 4 * 1152 * 4);
  ReleaseAll(list);
}

TEST(AviRecording, StoppingBeforeTheEndLeavesACompleteFile) {
  ScratchDir dir;
  const std::string path = dir.Path("stopped.avi");
  PushSettings s;
  s.audio = false;
  // At 25 pictures a second this is 40000 seconds, so the source is still pushing when the test
  // stops the graph.
  s.frames = 1000000;
  auto* sourceObject = new CTestPushSource(s);
  {
    Recording r(s, path);
    // The recording's own source, so that the test can follow it.
    r.graph.builder->RemoveFilter(r.source);
    r.source->Release();
    r.source = AsFilter(sourceObject);
    ASSERT_EQ(r.graph.builder->AddFilter(r.source, L"Source"), S_OK);
    ASSERT_EQ(r.Feed(0), S_OK);
    ASSERT_TRUE(SUCCEEDED(r.graph.control->Run()));
    // sourceObject stays usable while r.source holds its reference, so it is not touched after
    // this scope.
    ASSERT_TRUE(sourceObject->WaitForFrames(200, 20000));
    EXPECT_EQ(r.graph.control->Stop(), S_OK);
  }
  auto streams = ProbeStreams(path);
  ASSERT_EQ(streams.size(), 1u);
  // How many pictures get through before the stop varies, so the count is read from the file and
  // the later checks follow it.
  const int frames = std::stoi(streams[0]["nb_read_frames"]);
  EXPECT_GE(frames, 200);
  size_t decoded = 0;
  std::vector<uint8_t> video = DecodeVideo(path, s.width, s.height, &decoded);
  ASSERT_EQ(decoded, size_t(frames));
  // The pattern carries the low 8 bits of the frame number. With 300 pictures the last is number
  // 299, which reads back as 43.
  EXPECT_EQ(PatternFrame(video.data() + (decoded - 1) * s.width * s.height * 4, s.width, s.height),
            (frames - 1) & 0xFF);
}

TEST(AviRecording, MissingFrameKeepsTheTimeline) {
  ScratchDir dir;
  const std::string path = dir.Path("gap.avi");
  PushSettings s;
  s.audio = false;
  s.frames = 10;
  // The source leaves out picture 4 and sends the other nine.
  s.skipFrame = 4;
  {
    Recording r(s, path);
    ASSERT_EQ(r.Feed(0), S_OK);
    ASSERT_TRUE(r.RunToEnd());
  }
  auto streams = ProbeStreams(path);
  ASSERT_EQ(streams.size(), 1u);
  // nb_frames counts the places in the stream, so the gap must take one and make ten out of nine
  // samples.
  EXPECT_EQ(streams[0]["nb_frames"], "10") << "the missing frame has no place in the timeline";
  size_t decoded = 0;
  std::vector<uint8_t> video = DecodeVideo(path, s.width, s.height, &decoded);
  // The decoder may return nothing for the empty place or repeat a picture, so nine or more are
  // accepted.
  ASSERT_GE(decoded, 9u);
  // The last picture is still the tenth.
  EXPECT_EQ(PatternFrame(video.data() + (decoded - 1) * s.width * s.height * 4, s.width, s.height), 9);
}

TEST(FileWriter, SamplesWithoutAStreamFollowEachOther) {
  ScratchDir dir;
  const std::string path = dir.Path("sound.raw");
  PushSettings s;
  s.video = false;
  s.frames = 10;
  // The graph is built by hand because a Recording puts the mux between source and writer.
  TestGraph graph;
  IBaseFilter* source = AsFilter(new CTestPushSource(s));
  IBaseFilter* writer = CreateFilter(CLSID_FileWriter);
  ASSERT_NE(writer, nullptr);
  graph.builder->AddFilter(source, L"Source");
  graph.builder->AddFilter(writer, L"Writer");
  IFileSinkFilter* sink = nullptr;
  writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
  ASSERT_EQ(sink->SetFileName(Wide(path).c_str(), nullptr), S_OK);
  sink->Release();
  IPin* out = FindPin(source, PINDIR_OUTPUT);
  IPin* in = FindPin(writer, PINDIR_INPUT);
  ASSERT_EQ(graph.builder->ConnectDirect(out, in, nullptr), S_OK);
  out->Release();
  in->Release();
  ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
  ASSERT_TRUE(graph.WaitForEvent(EC_COMPLETE, 20000));
  // The writer is still alive when the file is read, so the stop alone has to leave the bytes on
  // disk.
  graph.control->Stop();
  std::ifstream file(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(bytes == PushedPcm(s));
  source->Release();
  writer->Release();
}

TEST(AviRecording, MuxOutputNeedsAStreamAndInputsNeedVideoOrSound) {
  TestGraph graph;
  IBaseFilter* mux = CreateFilter(CLSID_AviDest);
  ASSERT_NE(mux, nullptr);
  auto* sinkObject = new CTestVideoSink();
  IBaseFilter* sink = AsFilter(sinkObject);
  graph.builder->AddFilter(mux, L"Mux");
  graph.builder->AddFilter(sink, L"Sink");
  IPin* out = FindPin(mux, PINDIR_OUTPUT);
  IPin* in = FindPin(sink, PINDIR_INPUT);
  // A pin without IStream cannot take the file.
  EXPECT_TRUE(FAILED(graph.builder->ConnectDirect(out, in, nullptr)));
  out->Release();
  in->Release();

  IPin* muxIn = FindPin(mux, PINDIR_INPUT);
  ASSERT_NE(muxIn, nullptr);
  // Zeroed, so the type has no format block, which fits FORMAT_None.
  AM_MEDIA_TYPE stream{};
  stream.majortype = MEDIATYPE_Stream;
  stream.subtype = MEDIASUBTYPE_Avi;
  stream.formattype = FORMAT_None;
  // A refusal may be S_FALSE or an error code, so the check is for anything but S_OK.
  EXPECT_NE(muxIn->QueryAccept(&stream), S_OK);
  muxIn->Release();
  sink->Release();
  mux->Release();
}
