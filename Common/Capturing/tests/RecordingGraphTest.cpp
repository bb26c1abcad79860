// One recording per output type: the base rendering graph of the type fed numbered frames and a
// tone the way the renderer feeds them, and the written file read back with ffprobe and ffmpeg.
#include <Capturing/CCaptureToAVCHDGraph.h>
#include <Capturing/CCaptureToAVIGraph.h>
#include <Capturing/CCaptureToFlvGraph.h>
#include <Capturing/CCaptureToImages.h>
#include <Capturing/CCaptureToM2TSGraph.h>
#include <Capturing/CCaptureToMOVGraph.h>
#include <Capturing/CCaptureToMkvGraph.h>
#include <Capturing/CCaptureToMp4Graph.h>
#include <Capturing/CCaptureToMpeg2Graph.h>
#include <Capturing/CCaptureToVC1HDGraph.h>
#include <Capturing/DSCategory.h>
#include <MediaRuntime/CDirect3DProvider.h>
#include <MediaRuntime/CUnitAllocator.h>
#include <Options/AviOptions.h>
#include <Options/ImagesOptions.h>
#include <Options/Mp4Options.h>
#include <Options/Mpeg2Options.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "RecordingProbe.h"
#include "TestSupport.h"

using namespace captest;

namespace {

constexpr int kWidth = kRecordWidth;
constexpr int kHeight = kRecordHeight;
constexpr int kFrames = kRecordFrames;
constexpr int kSamplesPerFrame = kRecordSamplesPerFrame;
using CMemoryAllocator = CSoundAllocator;

// Returns only once all kFrames frames and their sound have been handed over, so the thread
// running it stays blocked for as long as the graph takes nothing.
void Feed(CBaseRenderingGraph& graph, IDirect3DProvider* provider, CMemoryAllocator& sound) {
  FeedRecording(graph, provider, sound);
}
std::string Probe(const std::string& path, const char* stream, const char* entry) {
  return ProbeStream(path, stream, entry);
}
int FrameShownBy(const std::string& path, int index) { return RecordedFrameShownBy(path, index); }
double ToneRatio(const std::string& path, double* seconds) { return RecordedToneRatio(path, seconds); }
std::string DecodeWarnings(const std::string& path) { return RecordedDecodeWarnings(path); }

// One line of the output table: how to make the graph and the codec names ffprobe must report for
// its file.
struct Row {
  const char* name;
  const char* extension;
  // Returns a raw pointer that the caller owns; both loops put it into a unique_ptr at once.
  std::function<CBaseFileWritterGraph*(IDirect3DProvider*)> make;
  const char* videoCodec;
  const char* audioCodec;
};

// Googletest builds a new fixture for each test, so the scratch folder and the provider are not
// shared between tests. Graphs are locals of the test bodies and are gone before the provider they
// were given.
class RecordingGraphTest : public ::testing::Test {
 protected:
  // Builds, feeds and stops the graph, recording into path. A graph that stops taking frames fails
  // the test and is stopped, which releases the feeding thread.
  void Record(CBaseFileWritterGraph& graph, const std::string& path) {
    // Name, size, rate and sync mode are set before Start, which builds the graph from them.
    graph.SetFileName(Wide(path).c_str());
    graph.SetSize(kWidth, kHeight);
    graph.SetFrameRate(25);
    graph.SetExternalSync(2);
    // A unit holds the sound of one frame: 1764 samples of 4 bytes (16-bit stereo), 7056 bytes,
    // exactly what FeedRecording appends.
    CMemoryAllocator sound(kSamplesPerFrame * 4);
    sound.Commit(8);
    // A failure here returns from Record alone, before the feeder exists, so no thread is left to
    // join. The caller goes on unless it checks HasFatalFailure itself.
    ASSERT_EQ(graph.Start(), S_OK);
    std::promise<void> fed;
    std::future<void> done = fed.get_future();
    // Feeding runs on its own thread so that this one can time it; the promise is fulfilled only
    // after the last frame and its sound are delivered.
    std::thread feeder([&] {
      Feed(graph, m_provider.get(), sound);
      fed.set_value();
    });
    // The material lasts 2 seconds, so 60 leaves wide room for slow encoders and still ends a hung
    // run.
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the graph stopped taking frames";
      graph.Stop();
    } else {
      EXPECT_EQ(graph.Stop(), S_OK);
    }
    // Both branches stop the graph before joining, since a feeder blocked in the graph could not
    // end otherwise. The join must precede the end of the scope: the thread uses the promise and
    // the sound pool by reference, and destroying a joinable std::thread terminates the process.
    feeder.join();
    sound.Decommit();
  }
  ScratchDir m_dir;
  std::unique_ptr<CDirect3DProvider> m_provider{new CDirect3DProvider(nullptr)};
};

// Gives the graph classes one signature, so that a constructor call can sit in a table as a
// std::function.
template <typename Graph>
CBaseFileWritterGraph* Make(IDirect3DProvider* provider) {
  return new Graph(provider);
}

}  // namespace

TEST_F(RecordingGraphTest, EveryOutputTypeWritesAFilePlayersAccept) {
  const Row rows[] = {
      {"AVI", "avi", Make<CCaptureToAVIGraph>, "rawvideo", "pcm_s16le"},
      {"MP4", "mp4", Make<CCaptureToMp4Graph>, "h264", "aac"},
      {"MPEG-2", "mpg", Make<CCaptureToMpeg2Graph>, "mpeg2video", "mp2"},
      {"M2TS", "m2ts", Make<CCaptureToM2TSGraph>, "mpeg2video", "ac3"},
      {"Matroska", "mkv", Make<CCaptureToMkvGraph>, "h264", "ac3"},
      {"AVCHD", "m2ts", Make<CCaptureToAVCHDGraph>, "h264", "ac3"},
      {"FLV", "flv", Make<CCaptureToFlvGraph>, "h264", "aac"},
      {"QuickTime", "mov", Make<CCaptureToMOVGraph>, "mjpeg", "adpcm_ima_qt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // M2TS and AVCHD share an extension; the row's name keeps their files apart.
    const std::string path = m_dir.Path(std::string(row.name) + "." + row.extension);
    std::unique_ptr<CBaseFileWritterGraph> graph(row.make(m_provider.get()));
    Record(*graph, path);
    // The assertion in Record leaves only Record, so without this check the loop would probe a
    // file that was not recorded.
    if (HasFatalFailure()) return;
    // The graph is destroyed first, so the probes read the file as it is once nothing of the graph
    // remains.
    graph.reset();
    EXPECT_EQ(Probe(path, "v", "codec_name"), row.videoCodec);
    EXPECT_EQ(Probe(path, "v", "width,height"), "320,240");
    EXPECT_EQ(Probe(path, "v", "avg_frame_rate"), "25/1");
    // The first frame after the build is never queued.
    EXPECT_EQ(Probe(path, "v", "nb_read_frames"), std::to_string(kFrames - 1));
    EXPECT_EQ(Probe(path, "a", "codec_name"), row.audioCodec);
    EXPECT_EQ(DecodeWarnings(path), "");
    // Picture n of the file is rendered frame n + 1, upright and in its colour.
    EXPECT_EQ(FrameShownBy(path, 0), 1);
    // Frame 25 has the same red as frame 0 (20) and differs only in blue (180 against 60), so this
    // also shows that the second half of the recording is told from the first.
    EXPECT_EQ(FrameShownBy(path, 24), 25);
    double seconds = 0;
    EXPECT_GT(ToneRatio(path, &seconds), 1000.0);
    // 50 frames of 1764 samples are 88200, 2.0 seconds at 44100 Hz. The tolerance of 0.1 is two
    // and a half frames, room for the padding audio encoders add.
    EXPECT_NEAR(seconds, 2.0, 0.1);
  }
}

TEST_F(RecordingGraphTest, AGraphThatCannotBeBuiltLeavesThePreviousFile) {
  struct Case {
    const char* name;
    std::function<CBaseFileWritterGraph*(IDirect3DProvider*)> make;
    // S_FALSE is itself a success code, so it cannot be mistaken for a particular failure to
    // expect.
    HRESULT expected;  // S_FALSE: any failure
  } cases[] = {
      // The VC-1 encoder cannot code pictures here: its chain does not connect.
      {"VC-1 HD", Make<CCaptureToVC1HDGraph>, S_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_dir.Path("previous.out");
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the graph is given its name.
    std::ofstream(path) << "previous take";
    std::unique_ptr<CBaseFileWritterGraph> graph(c.make(m_provider.get()));
    graph->SetFileName(Wide(path).c_str());
    graph->SetSize(kWidth, kHeight);
    const HRESULT hr = graph->Start();
    if (c.expected == S_FALSE)
      EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    else
      EXPECT_EQ(hr, c.expected);
    // Destroying the graph before reading covers its cleanup too, which must not touch the earlier
    // file either.
    graph.reset();
    const std::vector<unsigned char> bytes = ReadFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "previous take");
  }
}

TEST_F(RecordingGraphTest, M2tsTakesThePicturesIntoTheMpeg2EncoderWithoutAConverter) {
  CCaptureToM2TSGraph graph(m_provider.get());
  graph.SetFileName(Wide(m_dir.Path("direct.m2ts")).c_str());
  graph.SetSize(kWidth, kHeight);
  // The graph is only built, not run: the filters it holds are all this test looks at.
  ASSERT_EQ(graph.BuildGraph(), S_OK);
  IEnumFilters* filters = nullptr;
  ASSERT_EQ(graph.GetGraph()->EnumFilters(&filters), S_OK);
  std::vector<std::wstring> names;
  // Next hands out a reference with each filter; the loop's step releases it after the name is
  // copied.
  for (IBaseFilter* filter = nullptr; filters->Next(1, &filter, nullptr) == S_OK; filter->Release()) {
    FILTER_INFO info = {};
    if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
      names.push_back(info.achName);
      // QueryFilterInfo adds a reference to the graph it reports, which would keep the graph alive
      // if not released.
      if (info.pGraph) info.pGraph->Release();
    }
  }
  filters->Release();
  // Finding the encoder by name proves the list was really read; otherwise the missing converter
  // below would pass on an empty list.
  EXPECT_NE(std::find(names.begin(), names.end(), L"MPEG-2 Video Encoder"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), L"Color Space Converter"), names.end());
}

TEST_F(RecordingGraphTest, Mpeg2BitRatesOfTheOptionsReachTheEncoders) {
  CMpeg2Options options;
  options.VideoBitrate = 2000000;
  options.AudioBitrate = 128000;
  const std::string path = m_dir.Path("rates.mpg");
  CCaptureToMpeg2Graph graph(m_provider.get());
  // Set before Record, whose Start builds the encoders.
  graph.SetOptions(&options);
  Record(graph, path);
  EXPECT_EQ(Probe(path, "a", "bit_rate"), "128000");
  // The sequence header names the peak rate the encoder keeps to: half as much again.
  const std::string peak = RunCommand(
      "ffprobe -v error -select_streams v:0 -show_entries stream_side_data=max_bitrate -of csv=p=0 '" + path + "'");
  // 2000000 and half of it again make 3000000. Only the first line counts, as ffprobe may print
  // the value more than once.
  EXPECT_EQ(peak.substr(0, peak.find('\n')), "3000000");
  EXPECT_EQ(DecodeWarnings(path), "");
}

TEST_F(RecordingGraphTest, ImagesGoIntoAFolderNamedAfterTheFileAndOnlyOldPicturesAreDeleted) {
  const std::string folder = m_dir.Path("clip");
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/notes.txt") << "keep";
  // Number 99 lies beyond the 50 frames fed, so the recording cannot write this name again and its
  // absence means deletion.
  std::ofstream(folder + "/00000099.png") << "old picture";
  CImagesOptions options;
  options.Format = CImagesOptions::FormatPng;
  CCaptureToImages graph(m_provider.get());
  graph.SetOptions(&options);
  // The folder is the file name without its extension; .jpg does not decide the picture format,
  // the options do, hence the .png files below.
  Record(graph, m_dir.Path("clip.jpg"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/notes.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/00000099.png"));
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".png") ++pictures;
  EXPECT_GE(pictures, kFrames - 1);
  // Compared relative to the first picture, so it does not matter which frame that is. An
  // unreadable picture cannot pass: -1 on both sides would compare -1 with 23.
  EXPECT_EQ(FrameShownBy(folder + "/00000024.png", 0), 24 + FrameShownBy(folder + "/00000000.png", 0));
}

TEST_F(RecordingGraphTest, AviRecordsWithTheCompressorChosenByDisplayName) {
  // The MPEG-4 Part 2 compressor, found in the category by its friendly name.
  DSVideoCompressorCategory category;
  std::wstring displayName;
  for (int i = 0; i < category.GetCount() && displayName.empty(); ++i) {
    LPWSTR friendly = nullptr;
    LPWSTR display = nullptr;
    // The display name is asked for only when the friendly name matches, so display stays null for
    // the other entries and the delete[] below does nothing for it.
    if (SUCCEEDED(category.GetFriendlyName(i, &friendly)) && friendly &&
        std::wstring(friendly).find(L"MPEG-4") != std::wstring::npos &&
        SUCCEEDED(category.GetDisplayName(i, &display)) && display)
      displayName = display;
    delete[] friendly;
    delete[] display;
  }
  // Stops here if no such compressor is installed, rather than recording without the choice under
  // test.
  ASSERT_FALSE(displayName.empty());
  CAviOptions options;
  options.SetVideoCompressor(displayName.c_str());
  const std::string path = m_dir.Path("compressed.avi");
  CCaptureToAVIGraph graph(m_provider.get());
  graph.SetOptions(&options);
  Record(graph, path);
  EXPECT_EQ(Probe(path, "v", "codec_name"), "mpeg4");
  EXPECT_EQ(DecodeWarnings(path), "");
  const int first = FrameShownBy(path, 0);
  // Picture 24 must be 24 frames after the first, which fails if the compressor drops, repeats or
  // reorders pictures in between.
  EXPECT_EQ(FrameShownBy(path, 24), first + 24);
}
