// RenderFile of clips made by ffmpeg into the test sinks: the graph finds the media source
// by extension; pictures, sound, completion and seeking are checked against ffmpeg's own decode.
#include <SystemFilters/SystemFilterIds.h>
#include <gtest/gtest.h>

#include "GraphHelpers.h"
#include "TestMedia.h"
#include "TestSinks.h"

using namespace systest;

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

// A graph that already holds a video and a sound sink, so RenderFile can connect the file's
// streams to them. Create one for each file; the sinks keep what they received for as long as this
// object lives.
struct Playback {
  TestGraph graph;
  // Each sink has two pointers to one object: the typed one to read results, the interface to hold
  // the reference. Members are initialised in the order declared, so the typed pointers must come
  // before the AsFilter calls that use them.
  CTestVideoSink* videoSink = new CTestVideoSink();
  CTestAudioSink* audioSink = new CTestAudioSink();
  IBaseFilter* video = AsFilter(videoSink);
  IBaseFilter* audio = AsFilter(audioSink);

  Playback() {
    EXPECT_EQ(graph.builder->AddFilter(video, L"Video sink"), S_OK);
    EXPECT_EQ(graph.builder->AddFilter(audio, L"Audio sink"), S_OK);
    // No clock: the sinks take samples as they come.
    IMediaFilter* mf = nullptr;
    graph.builder->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    mf->SetSyncSource(nullptr);
    mf->Release();
  }
  // The graph is stopped before the references go, so no sample is still being delivered. The
  // graph member itself is destroyed after this body.
  ~Playback() {
    graph.control->Stop();
    video->Release();
    audio->Release();
  }
  // Shows whether RenderFile used a sink. ConnectedTo returns a reference to the other pin, which
  // is not needed here and is released.
  bool Connected(IBaseFilter* f) {
    IPin* in = FindPin(f, PINDIR_INPUT);
    IPin* peer = nullptr;
    const bool connected = in && in->ConnectedTo(&peer) == S_OK;
    SafeRelease(peer);
    SafeRelease(in);
    return connected;
  }
  // Runs until EC_COMPLETE; false when it does not come.
  bool RunToEnd(long* completions) {
    // A graph that will not run leaves completions unset, so callers must check the result first.
    if (FAILED(graph.control->Run())) return false;
    // Collects the event codes from the wait and from the loop after it, so a second completion is
    // counted as well.
    std::vector<LONG> seen;
    const bool done = graph.WaitForEvent(EC_COMPLETE, 20000, nullptr, &seen);
    // A second EC_COMPLETE would follow at once.
    LONG code;
    LONG_PTR p1, p2;
    while (graph.events->GetEvent(&code, &p1, &p2, 300) == S_OK) seen.push_back(code);
    *completions = CountOf(seen, EC_COMPLETE);
    return done;
  }
};

// A clip to generate and what it should contain; frames is checked against both ffmpeg's decode
// and the sink.
struct Clip {
  const char* name;
  const char* args;  // ffmpeg output options
  bool audio;
  int frames;
};

// 10 frames a second; sound at 44.1 kHz.
const Clip kClips[] = {
    {"h264_aac.mp4", "-c:v libx264 -pix_fmt yuv420p -g 5 -bf 2 -c:a aac -b:a 96k", true, 20},
    {"vp9_opus.mkv", "-c:v libvpx-vp9 -deadline realtime -c:a libopus", true, 20},
    {"mjpeg_pcm.avi", "-c:v mjpeg -q:v 3 -c:a pcm_s16le", true, 20},
};

// Two seconds at 10 pictures a second make the 20 frames listed in the table. The tone is turned
// into stereo by -ac 2, and clip.args chooses the codecs.
std::string MakeClip(const ScratchDir& dir, const Clip& clip) {
  const std::string path = dir.Path(clip.name);
  Ffmpeg("-f lavfi -i testsrc2=size=96x64:rate=10:duration=2 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
         "-ac 2 " + std::string(clip.args) + " '" + path + "'");
  return path;
}

// Compares got[i] with reference picture first + i, so a run that began later can be checked
// against the full decode. With first = 10, comparison starts at byte 10 * 24576 = 245760. The
// loop ends with the shorter list and passes on an empty one, so callers check the number of
// pictures themselves.
void ExpectPicturesMatch(const std::vector<SinkPicture>& got, const std::vector<uint8_t>& reference, size_t first) {
  const size_t size = size_t(kWidth) * kHeight * 4;
  for (size_t i = 0; i < got.size() && (first + i + 1) * size <= reference.size(); ++i)
    EXPECT_LT(MeanDifference(got[i].topDown.data(), reference.data() + (first + i) * size, size, true), 3.0)
        << "picture " << i << " differs from ffmpeg's decode (flipped or wrong frame)";
}

}  // namespace

TEST(RenderFile, ClipsPlayCompletelyAndUpright) {
  ScratchDir dir;
  for (const Clip& clip : kClips) {
    SCOPED_TRACE(clip.name);
    const std::string path = MakeClip(dir, clip);
    size_t refFrames = 0;
    std::vector<uint8_t> reference = DecodeVideo(path, kWidth, kHeight, &refFrames);
    ASSERT_EQ(refFrames, size_t(clip.frames));
    // A size in bytes, like the sink's Pcm(), so the two can be compared directly.
    const size_t refAudio = DecodeAudio(path).size();

    Playback p;
    ASSERT_TRUE(SUCCEEDED(p.graph.builder->RenderFile(Wide(path).c_str(), nullptr)));
    ASSERT_TRUE(p.Connected(p.video));
    // The sound sink must be connected exactly when the clip has sound.
    ASSERT_EQ(p.Connected(p.audio), clip.audio);
    long completions = 0;
    ASSERT_TRUE(p.RunToEnd(&completions));
    EXPECT_EQ(completions, 1);
    auto pictures = p.videoSink->Pictures();
    EXPECT_EQ(pictures.size(), size_t(clip.frames));
    ExpectPicturesMatch(pictures, reference, 0);
    if (clip.audio) {
      // Same sound length as ffmpeg's decode, within a few milliseconds.
      const double got = double(p.audioSink->Pcm().size()), want = double(refAudio);
      // 44100 * 4 bytes are one second of 16-bit stereo, so the tolerance is 5292 bytes or 30 ms.
      // Lossy sound codecs may add or trim a little at the ends.
      EXPECT_NEAR(got, want, 44100 * 4 * 0.03);
    }
  }
}

TEST(RenderFile, SoundOnlyFileRendersItsSound) {
  ScratchDir dir;
  const std::string path = dir.Path("tone.wav");
  ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=300:sample_rate=22050:duration=1.5 -ac 1 '" + path + "'"));
  const std::vector<uint8_t> reference = DecodeAudio(path);
  Playback p;
  ASSERT_TRUE(SUCCEEDED(p.graph.builder->RenderFile(Wide(path).c_str(), nullptr)));
  // The unused video sink stays in the graph unconnected, and completion must still arrive.
  EXPECT_FALSE(p.Connected(p.video));
  ASSERT_TRUE(p.Connected(p.audio));
  long completions = 0;
  ASSERT_TRUE(p.RunToEnd(&completions));
  EXPECT_EQ(completions, 1);
  // Rate and channels differ from those of the other clips, so a fixed 44.1 kHz stereo format
  // would be noticed.
  EXPECT_EQ(p.audioSink->Rate(), 22050);
  EXPECT_EQ(p.audioSink->Channels(), 1);
  // PCM in, PCM out: the same samples.
  EXPECT_TRUE(p.audioSink->Pcm() == reference);
}

TEST(RenderFile, RunningAgainAfterStopPlaysFromTheStart) {
  ScratchDir dir;
  const std::string path = MakeClip(dir, kClips[2]);
  Playback p;
  ASSERT_TRUE(SUCCEEDED(p.graph.builder->RenderFile(Wide(path).c_str(), nullptr)));
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    long completions = 0;
    ASSERT_TRUE(p.RunToEnd(&completions));
    EXPECT_EQ(completions, 1);
    p.graph.control->Stop();
    // The sink keeps the pictures of earlier runs: 20 after the first and 40 after the second.
    // Nothing seeks between the runs, so playback has to return to the start by itself.
    EXPECT_EQ(p.videoSink->Pictures().size(), 20u * (run + 1));
  }
}

TEST(RenderFile, StillPictureIsOneFrame) {
  ScratchDir dir;
  const std::string path = dir.Path("still.png");
  ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=96x64 -frames:v 1 '" + path + "'"));
  size_t refFrames = 0;
  std::vector<uint8_t> reference = DecodeVideo(path, kWidth, kHeight, &refFrames);
  ASSERT_EQ(refFrames, 1u);
  Playback p;
  ASSERT_TRUE(SUCCEEDED(p.graph.builder->RenderFile(Wide(path).c_str(), nullptr)));
  long completions = 0;
  // The stream ends after a single picture and must still report completion.
  ASSERT_TRUE(p.RunToEnd(&completions));
  EXPECT_EQ(completions, 1);
  auto pictures = p.videoSink->Pictures();
  ASSERT_EQ(pictures.size(), 1u);
  // PNG is lossless: the picture is ffmpeg's exactly.
  EXPECT_LT(MeanDifference(pictures[0].topDown.data(), reference.data(), reference.size(), true), 0.5);
}

TEST(RenderFile, SeekingToTheMiddlePlaysTheSecondHalf) {
  ScratchDir dir;
  // This clip has B-frames and key frames at most five pictures apart, so the seek is tried on a
  // stream whose decoding order differs from its display order.
  const std::string path = MakeClip(dir, kClips[0]);
  size_t refFrames = 0;
  std::vector<uint8_t> reference = DecodeVideo(path, kWidth, kHeight, &refFrames);
  Playback p;
  ASSERT_TRUE(SUCCEEDED(p.graph.builder->RenderFile(Wide(path).c_str(), nullptr)));
  LONGLONG duration = 0;
  ASSERT_EQ(p.graph.seeking->GetDuration(&duration), S_OK);
  // Times are in units of 100 ns: 20,000,000 is two seconds, and the tolerance is a tenth of a
  // second.
  EXPECT_NEAR(double(duration), 20000000.0, 1000000.0);
  // Paused first, so that the seek flushes a running stream.
  p.graph.control->Pause();
  FILTER_STATE state;
  // Pausing may finish later than the call returns; this waits up to five seconds for it, so the
  // seek does not meet a graph still changing state.
  p.graph.control->GetState(5000, reinterpret_cast<OAFilterState*>(&state));
  // One second in, which at 10 pictures a second is picture 10.
  LONGLONG middle = 10000000;
  ASSERT_EQ(p.graph.seeking->SetPositions(&middle, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  long completions = 0;
  ASSERT_TRUE(p.RunToEnd(&completions));
  EXPECT_EQ(completions, 1);
  auto pictures = p.videoSink->Pictures();
  ASSERT_EQ(pictures.size(), 10u);
  // Sample times count from the seek position, not from the start of the file.
  EXPECT_EQ(pictures[0].start, 0);
  ExpectPicturesMatch(pictures, reference, 10);
  // The second that remains is 176400 bytes of 16-bit stereo; the tolerance of 8820 bytes is 50
  // ms.
  const size_t halfSound = size_t(44100) * 4;
  EXPECT_NEAR(double(p.audioSink->Pcm().size()), double(halfSound), 44100 * 4 * 0.05);
}

TEST(RenderFile, UnreadableFileIsRefused) {
  ScratchDir dir;
  const std::string path = dir.Path("broken.mp4");
  FILE* f = fopen(path.c_str(), "wb");
  // The name promises an MP4 but the contents are plain text, so the refusal has to come from
  // reading the file.
  fputs("this is not a movie", f);
  fclose(f);
  Playback p;
  EXPECT_TRUE(FAILED(p.graph.builder->RenderFile(Wide(path).c_str(), nullptr)));
  // The same graph is used again, so the earlier refusal must not turn this one into a success.
  EXPECT_TRUE(FAILED(p.graph.builder->RenderFile(Wide(dir.Path("missing.mp4")).c_str(), nullptr)));
}
