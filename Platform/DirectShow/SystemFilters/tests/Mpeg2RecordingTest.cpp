// The MPEG-2 recording chain: test source -> MPEG-2 video and MPEG audio encoders -> MPEG-2
// multiplexer, which names its own file; read back with ffmpeg.
#include <SystemFilters/MpegEncoderInterfaces.h>
#include <SystemFilters/SystemFilterIds.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "GraphHelpers.h"
#include "TestMedia.h"
#include "TestPushSource.h"

using namespace systest;

namespace {

// Reads the whole file in binary mode, so no byte is translated. A file that cannot be opened
// gives an empty string.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes over the caller's references to both pins and releases them whether or not the connection
// succeeds, so FindPin results can be passed straight in. A pin that was not found gives
// E_POINTER.
HRESULT Connect(TestGraph& graph, IPin* out, IPin* in) {
  const HRESULT hr = out && in ? graph.builder->ConnectDirect(out, in, nullptr) : E_POINTER;
  SafeRelease(out);
  SafeRelease(in);
  return hr;
}

}  // namespace

TEST(Mpeg2Recording, ProgramStreamReplacesTheOldFileOnlyWhenFinished) {
  ScratchDir dir;
  const std::string path = dir.Path("take.mpg");
  // Recognisable old contents, to show below whether the file has been touched yet.
  std::ofstream(path) << "previous take";
  PushSettings s;
  s.frames = 25;
  TestGraph graph;
  IBaseFilter* source = AsFilter(new CTestPushSource(s));
  IBaseFilter* video = CreateFilter(CLSID_McMpeg2VideoEncoder);
  IBaseFilter* audio = CreateFilter(CLSID_McMpegAudioEncoder);
  IBaseFilter* mux = CreateFilter(CLSID_McMpeg2Multiplexer);
  ASSERT_TRUE(video && audio && mux);
  for (IBaseFilter* f : {source, video, audio, mux}) ASSERT_EQ(graph.builder->AddFilter(f, nullptr), S_OK);
  // The source's RGB32 pictures go in directly; video into the first input, sound into the second.
  ASSERT_EQ(Connect(graph, FindPin(source, PINDIR_OUTPUT, 0), FindPin(video, PINDIR_INPUT)), S_OK);
  // The source's second output carries the sound.
  ASSERT_EQ(Connect(graph, FindPin(source, PINDIR_OUTPUT, 1), FindPin(audio, PINDIR_INPUT)), S_OK);
  // The second multiplexer input must turn video away. The refusal leaves both pins free for the
  // right connections below, where they are looked up again because Connect released them.
  EXPECT_NE(Connect(graph, FindPin(video, PINDIR_OUTPUT), FindPin(mux, PINDIR_INPUT, 1)), S_OK);
  ASSERT_EQ(Connect(graph, FindPin(video, PINDIR_OUTPUT), FindPin(mux, PINDIR_INPUT, 0)), S_OK);
  ASSERT_EQ(Connect(graph, FindPin(audio, PINDIR_OUTPUT), FindPin(mux, PINDIR_INPUT, 1)), S_OK);
  IFileSinkFilter* sink = nullptr;
  ASSERT_EQ(mux->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink)), S_OK);
  // Pausing is where the missing name is noticed. The Stop after it takes the filters that did
  // pause back to stopped before the name is set.
  EXPECT_EQ(graph.control->Pause(), E_INVALIDARG);  // no file named yet
  graph.control->Stop();
  ASSERT_EQ(sink->SetFileName(Wide(path).c_str(), nullptr), S_OK);
  sink->Release();

  ASSERT_TRUE(SUCCEEDED(graph.control->Pause()));
  // Preparing the graph must not overwrite the earlier recording; the new one is looked for under
  // this name only after the run has completed and stopped.
  EXPECT_EQ(Contents(path), "previous take");
  ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
  std::vector<LONG> seen;
  // Completion has to reach the graph through both encoders and the multiplexer. The wait is
  // limited to 20 seconds so that a stalled chain fails instead of hanging.
  EXPECT_TRUE(graph.WaitForEvent(EC_COMPLETE, 20000, nullptr, &seen));
  graph.control->Stop();

  const auto streams = ProbeStreams(path);
  // Exactly one video and one sound stream are expected. The loop goes by codec_type, so their
  // order in the file does not matter.
  ASSERT_EQ(streams.size(), 2u);
  for (const auto& stream : streams) {
    if (stream.at("codec_type") == "video") {
      EXPECT_EQ(stream.at("codec_name"), "mpeg2video");
      EXPECT_EQ(stream.at("width"), "64");
      EXPECT_EQ(stream.at("height"), "48");
      EXPECT_EQ(stream.at("r_frame_rate"), "25/1");
    } else {
      EXPECT_EQ(stream.at("codec_name"), "mp2");
      EXPECT_EQ(stream.at("sample_rate"), "44100");
    }
  }
  size_t frames = 0;
  const std::vector<uint8_t> pictures = DecodeVideo(path, s.width, s.height, &frames);
  EXPECT_EQ(frames, 25u);
  // The pictures come back upright: the pattern's green grows downwards.
  if (frames > 0) {
    // Both samples come from the middle column. At 64 by 48 the top one is at byte 4 * 32 = 128
    // and the bottom one at 4 * (47 * 64 + 32) = 12160. Index 1 is green, and the margin of 40
    // leaves room for coding loss.
    const uint8_t* top = pictures.data() + 4 * (s.width / 2);
    const uint8_t* bottom = pictures.data() + 4 * ((s.height - 1) * s.width + s.width / 2);
    EXPECT_LT(top[1] + 40, bottom[1]);
  }
  // One decoding thread: a picture of three slice rows is no reason for a warning.
  std::string warnings;
  // ffmpeg decodes the file and throws the output away. Its messages go to standard error, so 2>&1
  // is needed to capture them; a stream without complaints leaves the string empty.
  systest::Run("ffmpeg -v warning -nostdin -threads 1 -i '" + path + "' -f null - 2>&1", &warnings);
  EXPECT_EQ(warnings, "");
  SafeRelease(source);
  SafeRelease(video);
  SafeRelease(audio);
  SafeRelease(mux);
}

TEST(Mpeg2Recording, EncoderBitRatesTakeWhatTheCodecsAllow) {
  IBaseFilter* video = CreateFilter(CLSID_McMpeg2VideoEncoder);
  IBaseFilter* audio = CreateFilter(CLSID_McMpegAudioEncoder);
  ASSERT_TRUE(video && audio);
  IMpegVideoEncoderRate* videoRate = nullptr;
  IMpegAudioEncoderRate* audioRate = nullptr;
  ASSERT_EQ(video->QueryInterface(IID_IMpegVideoEncoderRate, reinterpret_cast<void**>(&videoRate)), S_OK);
  ASSERT_EQ(audio->QueryInterface(IID_IMpegAudioEncoderRate, reinterpret_cast<void**>(&audioRate)), S_OK);
  // One row asks both encoders for the same rate and gives the result and the rate each holds
  // afterwards. The rows depend on their order, because a refused rate leaves the earlier one:
  // 20000 is refused by both, so video stays at 130000 and audio at 128000 from the row above.
  struct Case {
    LONG asked;
    HRESULT video;
    LONG videoKept;
    HRESULT audio;
    LONG audioKept;
  } cases[] = {
      {8000000, S_OK, 8000000, E_INVALIDARG, 192000},  // beyond any audio rate
      {128000, S_OK, 128000, S_OK, 128000},
      {130000, S_OK, 130000, S_OK, 128000},  // between two audio rates: the lower
      {20000, E_INVALIDARG, 130000, E_INVALIDARG, 128000},
      {0, E_INVALIDARG, 130000, E_INVALIDARG, 128000},
  };
  // The defaults are read before any rate is set. The first row relies on them, since its refused
  // audio rate must leave 192000.
  LONG kept = 0;
  EXPECT_EQ(videoRate->GetBitrate(&kept), S_OK);
  EXPECT_EQ(kept, 6000000);
  EXPECT_EQ(audioRate->GetBitrate(&kept), S_OK);
  EXPECT_EQ(kept, 192000);
  for (const Case& c : cases) {
    // Setting and reading back are checked separately, because a rate can be accepted and still be
    // rounded: audio takes 130000 with S_OK but keeps 128000.
    EXPECT_EQ(videoRate->SetBitrate(c.asked), c.video) << c.asked;
    EXPECT_EQ(videoRate->GetBitrate(&kept), S_OK);
    EXPECT_EQ(kept, c.videoKept) << c.asked;
    EXPECT_EQ(audioRate->SetBitrate(c.asked), c.audio) << c.asked;
    EXPECT_EQ(audioRate->GetBitrate(&kept), S_OK);
    EXPECT_EQ(kept, c.audioKept) << c.asked;
  }
  EXPECT_EQ(videoRate->GetBitrate(nullptr), E_POINTER);
  videoRate->Release();
  audioRate->Release();
  SafeRelease(video);
  SafeRelease(audio);
}
