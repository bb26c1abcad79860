/*
 * Checks the writer from outside: whole recordings from test sources, whose files are then read
 * with ffprobe, and direct calls to its file-sink and pin-type methods. Writer holds the filter
 * and must outlive the RecordGraph using it, which is why the graphs sit in inner scopes. Leaving
 * such a scope stops and releases the graph, while the filter stays to be asked for its write
 * error.
 */
#include <gtest/gtest.h>

#include <AviWriter/CBrixAVIWriter.h>
#include <DirectShow/FilterGraph.h>

#include <csignal>
#include <string>
#include <sys/resource.h>

#include "TestFiles.h"
#include "TestMediaSources.h"

namespace {

// Widens byte by byte, which is right for plain ASCII paths only.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

struct Writer {
  Writer() {
    HRESULT hr = S_OK;
    unknown = CBrixAVIWriter::CreateInstance(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    // CreateInstance returns an object with no references, so the one taken here keeps it alive
    // until the destructor gives it back.
    unknown->NonDelegatingAddRef();
    filter = static_cast<CBrixAVIWriter*>(unknown);
  }
  ~Writer() { unknown->NonDelegatingRelease(); }
  CUnknown* unknown;
  CBrixAVIWriter* filter;
};

// Video and audio sources feeding the writer in a graph.
struct RecordGraph {
  RecordGraph(CBrixAVIWriter* writer, int frames, int buffers) {
    McRegisterStreamingClasses();
    EXPECT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    CTestMediaSource::Options video;
    video.count = frames;
    CTestMediaSource::Options audio;
    audio.kind = CTestMediaSource::Kind::Audio;
    audio.count = buffers;
    // 100 ms in 100 ns units, so 20 buffers make 2 s of sound.
    audio.duration = 1000000;
    sources[0] = CTestMediaSource::Create(video);
    sources[1] = CTestMediaSource::Create(audio);
    EXPECT_EQ(graph->AddFilter(writer, L"Writer"), S_OK);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(graph->AddFilter(sources[i], i == 0 ? L"Video" : L"Audio"), S_OK);
      IPin* out = PinOf(sources[i], 0);
      // Index i picks the matching writer pin, because the writer creates video first and audio
      // second.
      IPin* in = PinOf(writer, i);
      EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
      out->Release();
      in->Release();
    }
  }
  ~RecordGraph() {
    // Stopping comes first so that no samples are flowing while the interfaces and sources are
    // released.
    control->Stop();
    events->Release();
    control->Release();
    graph->Release();
    for (auto* source : sources) source->Release();
  }
  // Runs until the graph reports an end; the event code.
  LONG Record() {
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    // Stays 0 when the 20 s run out, so the callers' checks of the event code fail too.
    LONG code = 0;
    EXPECT_EQ(events->WaitForCompletion(20000, &code), S_OK);
    // The stop closes the file; only after it can the file be probed and WriteError be taken as
    // final.
    EXPECT_EQ(control->Stop(), S_OK);
    return code;
  }
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaEvent* events = nullptr;
  CTestMediaSource* sources[2] = {};
};

TEST(BrixAVIWriter, RecordsVideoAndAudioFfprobeReads) {
  mctest::TempDir dir;
  const std::string path = dir.File("record.avi");
  Writer writer;
  ASSERT_EQ(writer.filter->SetFileName(Wide(path).c_str(), nullptr), S_OK);
  {
    RecordGraph g(writer.filter, 50, 20);  // 2 s of video and of sound
    EXPECT_EQ(g.Record(), EC_COMPLETE);
  }
  EXPECT_EQ(writer.filter->WriteError(), S_OK);
  EXPECT_EQ(mctest::ProbeStream(path, "v:0", "codec_type"), "video");
  EXPECT_EQ(mctest::ProbeStream(path, "v:0", "width"), "32");
  EXPECT_EQ(mctest::ProbeStream(path, "v:0", "height"), "24");
  EXPECT_EQ(mctest::ProbeStream(path, "v:0", "r_frame_rate"), "25/1");
  EXPECT_EQ(mctest::ProbeStream(path, "v:0", "nb_frames", true), "50");
  EXPECT_EQ(mctest::ProbeStream(path, "a:0", "codec_name"), "pcm_s16le");
  EXPECT_EQ(mctest::ProbeStream(path, "a:0", "channels"), "2");
  // Each unit of the sound stream is one stereo sample frame, so 20 buffers of 4410 give 88200.
  EXPECT_EQ(mctest::ProbeStream(path, "a:0", "nb_frames"), "88200");
}

// A full disk reaches the graph as an error instead of leaving a quietly cut file.
TEST(BrixAVIWriter, WriteFailureIsReported) {
  mctest::TempDir dir;
  const std::string path = dir.File("full.avi");
  Writer writer;
  ASSERT_EQ(writer.filter->SetFileName(Wide(path).c_str(), nullptr), S_OK);
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process when a write passes the size limit; ignored, it lets the
  // write fail with an error the writer can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  // Only the soft limit is lowered, so the old value can be restored without special rights.
  limit.rlim_cur = 64 * 1024;
  setrlimit(RLIMIT_FSIZE, &limit);
  LONG code = 0;
  {
    // Far more than 64 KB: a 100 ms buffer of 16-bit stereo at 44.1 kHz has 17640 bytes, so four
    // of the 40 already pass the limit.
    RecordGraph g(writer.filter, 100, 40);
    code = g.Record();
  }
  // The limit and the signal handler belong to the whole process, so both are restored before the
  // checks, after the graph is gone.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(code, EC_ERRORABORT);
  EXPECT_TRUE(FAILED(writer.filter->WriteError()));
}

TEST(BrixAVIWriter, FileSinkFace) {
  Writer writer;
  IFileSinkFilter2* sink = nullptr;
  ASSERT_EQ(writer.unknown->NonDelegatingQueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink)), S_OK);
  // The two sides of the limit: 260 characters pass, 261 do not.
  const std::wstring ok(260, L'a'), tooLong(261, L'b');
  EXPECT_EQ(sink->SetFileName(ok.c_str(), nullptr), S_OK);
  EXPECT_EQ(sink->SetFileName(tooLong.c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  LPOLESTR name = nullptr;
  AM_MEDIA_TYPE type;
  EXPECT_EQ(sink->GetCurFile(&name, &type), S_OK);
  // The refused longer name has not replaced the one set before it.
  EXPECT_EQ(std::wstring(name), ok);
  EXPECT_EQ(type.majortype, MEDIATYPE_Stream);
  // The string is a copy that belongs to the caller.
  CoTaskMemFree(name);
  EXPECT_EQ(sink->SetFileName(nullptr, nullptr), E_POINTER);
  DWORD mode = 0;
  EXPECT_EQ(sink->SetMode(0), S_OK);
  EXPECT_EQ(sink->GetMode(&mode), S_OK);
  EXPECT_EQ(mode, static_cast<DWORD>(AM_FILE_OVERWRITE));
  EXPECT_EQ(writer.filter->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_RENDERER));
  // Gives back the reference from the interface query before Writer drops its own at the end of
  // the scope.
  sink->Release();
}

TEST(BrixAVIWriter, PinsTakeTheirKindOnly) {
  Writer writer;
  ASSERT_EQ(writer.filter->GetPinCount(), 2);
  CMediaType audio, video;
  // Setting the major type is enough, since CheckInputType reads nothing else of the media type.
  audio.SetType(&MEDIATYPE_Audio);
  video.SetType(&MEDIATYPE_Video);
  CMixerInputPin* videoPin = writer.filter->InputPin(0);
  CMixerInputPin* audioPin = writer.filter->InputPin(1);
  EXPECT_STREQ(videoPin->Name(), L"Video");
  EXPECT_STREQ(audioPin->Name(), L"Audio");
  EXPECT_EQ(writer.filter->CheckInputType(videoPin, &video), S_OK);
  EXPECT_EQ(writer.filter->CheckInputType(videoPin, &audio), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(writer.filter->CheckInputType(audioPin, &audio), S_OK);
  EXPECT_EQ(writer.filter->CheckInputType(audioPin, &video), VFW_E_TYPE_NOT_ACCEPTED);
  // A null pin must be refused before its id is read.
  EXPECT_EQ(writer.filter->CheckInputType(nullptr, &video), E_POINTER);
}

}  // namespace
