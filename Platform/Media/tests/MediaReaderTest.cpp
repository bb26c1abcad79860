/*
 * Checks MediaReader against ffmpeg, which decodes the same fixture files to raw bytes on its
 * command line. The usual path is to open a fixture, select streams, pull frames or blocks until
 * the end of the stream, and compare them with the cached ffmpeg output. Pictures in RGB32 come
 * bottom-up from the reader and are turned over before they are compared. Further tests cover
 * seeking, reading on two threads, files cut short, and an AVI built in memory whose header claims
 * an oversized picture. Times are in units of 100 ns throughout.
 */
#include "TestFiles.h"

#include <Media/MediaReader.h>
#include <Media/PictureConverter.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

using namespace mcmedia;
using mctest::Fixture;
using mctest::Quote;

namespace {

// ffmpeg's own decode of a fixture, made once per run.
const std::vector<uint8_t>& Reference(const std::string& command)
{
    // Keyed by the whole command line, so each file and pixel format has its own entry. References
    // into a std::map stay valid when more entries are added, which lets callers keep the result.
    // There is no lock, so call this from the test's main thread only.
    static std::map<std::string, std::vector<uint8_t>> cache;
    auto it = cache.find(command);
    if (it == cache.end())
        it = cache.emplace(command, mctest::Capture(command)).first;
    return it->second;
}

// Decodes the first video stream; the frames follow each other without headers, so frame i starts
// at i times the frame size.
const std::vector<uint8_t>& FfmpegVideo(const std::string& file, const char* pixFmt)
{
    return Reference("ffmpeg -nostdin -v error -i " + Quote(file) + " -map 0:v:0 -f rawvideo -pix_fmt " + pixFmt +
                     " -");
}

// No rate or channel count is asked for, so the samples keep those of the file.
const std::vector<uint8_t>& FfmpegAudio(const std::string& file)
{
    return Reference("ffmpeg -nostdin -v error -i " + Quote(file) + " -map 0:a:0 -f s16le -");
}

// Top-down BGRA rows of a bottom-up RGB32 picture.
std::vector<uint8_t> Flip(const VideoFrame& f)
{
    // Rows of 32-bit pixels need no padding, so the stride is the width times 4.
    const size_t stride = size_t(f.width) * 4;
    std::vector<uint8_t> out(f.data.size());
    for (int y = 0; y < f.height; ++y)
        std::memcpy(&out[size_t(y) * stride], &f.data[size_t(f.height - 1 - y) * stride], stride);
    return out;
}

// Looks at the worst byte instead of the mean, so a single wrong pixel is enough to fail. In RGB32
// the fourth byte counts too. For n = 0 it returns 0, which says nothing about the sizes; those
// need their own check.
int MaxDifference(const uint8_t* a, const uint8_t* b, size_t n)
{
    int worst = 0;
    for (size_t i = 0; i < n; ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// Reads until a call is not ok, which may be the end or an error, so the last status is checked
// afterwards. That is an EXPECT because ASSERT only works in functions returning void; the frames
// read so far are returned either way.
std::vector<VideoFrame> ReadAllVideo(MediaReader& r)
{
    std::vector<VideoFrame> frames;
    VideoFrame f;
    MediaStatus st;
    while ((st = r.NextVideoFrame(f)).ok())
        frames.push_back(f);
    EXPECT_TRUE(st.endOfStream()) << st.message();
    return frames;
}

// Joins the blocks into one run of samples, so the comparison does not depend on where the reader
// splits them.
std::vector<uint8_t> ReadAllAudio(MediaReader& r)
{
    std::vector<uint8_t> pcm;
    AudioBlock b;
    MediaStatus st;
    while ((st = r.NextAudioBlock(b)).ok())
        pcm.insert(pcm.end(), b.pcm.begin(), b.pcm.end());
    EXPECT_TRUE(st.endOfStream()) << st.message();
    return pcm;
}

struct ClipCase {
    const char* file;
    int width, height;
    int sampleRate, channels;  // 0: no audio
    // 1 marks a still picture: rate and duration are then not checked, and its start must be 0.
    int frames;
    const char* videoCodec;
};

// Size, frame count and codec are what the reader must report. The moving clips have 50 frames at
// 25 per second, which is 2 s.
const ClipCase kClips[] = {
    {"clip.mp4", 160, 120, 44100, 2, 50, "h264"},
    {"clip.mkv", 176, 144, 48000, 1, 50, "mpeg4"},
    {"clip.avi", 128, 96, 22050, 2, 50, "mjpeg"},
    {"still.png", 64, 48, 0, 0, 1, "png"},
    {"still.jpg", 64, 48, 0, 0, 1, "mjpeg"},
};

class ClipTest : public ::testing::TestWithParam<ClipCase> {};

struct SoundCase {
    const char* file;
    int sampleRate, channels;
    double seconds;
};

const SoundCase kSounds[] = {
    {"clip.mp4", 44100, 2, 2.0},
    {"clip.mkv", 48000, 1, 2.0},
    {"clip.avi", 22050, 2, 2.0},
    {"tone.wav", 16000, 1, 1.5},
};

class SoundTest : public ::testing::TestWithParam<SoundCase> {};

// Test names may hold only letters, digits and underscores, so "clip.mp4" becomes "clip_mp4". The
// cast keeps isalnum from getting a negative char, for which it is undefined.
std::string CaseName(const char* file)
{
    std::string n = file;
    for (char& ch : n)
        if (!isalnum(uint8_t(ch)))
            ch = '_';
    return n;
}

} // namespace

TEST_P(ClipTest, DescribesStreams)
{
    const ClipCase& c = GetParam();
    MediaReader r;
    ASSERT_TRUE(r.Open(Fixture(c.file))) << c.file;
    // Fatal, because the result is used as an index; -1 stands for no stream.
    ASSERT_GE(r.VideoStream(), 0);
    const StreamInfo& v = r.Streams()[size_t(r.VideoStream())];
    EXPECT_EQ(v.kind, StreamKind::Video);
    EXPECT_EQ(v.codecName, c.videoCodec);
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.height, c.height);
    EXPECT_EQ(v.aspectNum, 1);
    EXPECT_EQ(v.aspectDen, 1);
    if (c.frames > 1) {
        EXPECT_EQ(v.frameRateNum * 1.0 / v.frameRateDen, 25.0);
        EXPECT_EQ(v.avgTimePerFrame, 400000);
        // 2e7 units are 2 s; container and sound may lengthen or shorten that, so 0.1 s either way
        // is accepted.
        EXPECT_NEAR(double(r.Duration()), 2e7, 0.1e7);
    }
    if (c.sampleRate) {
        ASSERT_GE(r.AudioStream(), 0);
        const StreamInfo& a = r.Streams()[size_t(r.AudioStream())];
        EXPECT_EQ(a.kind, StreamKind::Audio);
        EXPECT_EQ(a.sampleRate, c.sampleRate);
        EXPECT_EQ(a.channels, c.channels);
    } else {
        EXPECT_EQ(r.AudioStream(), -1);
    }
}

TEST_P(ClipTest, PicturesUprightAndEqualToFfmpegDecode)
{
    const ClipCase& c = GetParam();
    const std::string& file = Fixture(c.file);
    const std::vector<uint8_t> reference = FfmpegVideo(file, "bgra");
    const size_t frameBytes = size_t(c.width) * size_t(c.height) * 4;
    // Makes sure that ffmpeg gave whole frames before they are indexed: for clip.mp4, 50 of 160 *
    // 120 * 4 = 76800 bytes.
    ASSERT_EQ(reference.size(), frameBytes * size_t(c.frames));

    MediaReader r;
    ASSERT_TRUE(r.Open(file));
    // Only pictures are read here, so sound is switched off; this must also succeed for the
    // stills, which have none.
    ASSERT_TRUE(r.SelectAudioStream(-1));
    const std::vector<VideoFrame> frames = ReadAllVideo(r);
    ASSERT_EQ(frames.size(), size_t(c.frames));
    for (size_t i = 0; i < frames.size(); ++i) {
        const VideoFrame& f = frames[i];
        ASSERT_EQ(f.data.size(), frameBytes);
        EXPECT_EQ(f.start, int64_t(i) * (c.frames > 1 ? 400000 : 0)) << "frame " << i;
        EXPECT_GT(f.stop, f.start);
        const std::vector<uint8_t> top = Flip(f);
        EXPECT_LE(MaxDifference(top.data(), &reference[i * frameBytes], frameBytes), 2) << c.file << " frame " << i;
    }
    EXPECT_TRUE(frames[0].keyFrame);
}

TEST_P(SoundTest, AudioEqualsFfmpegDecode)
{
    const SoundCase& c = GetParam();
    const std::string& file = Fixture(c.file);
    const std::vector<uint8_t> reference = FfmpegAudio(file);
    ASSERT_FALSE(reference.empty());
    MediaReader r;
    ASSERT_TRUE(r.Open(file));
    const StreamInfo& info = r.Streams()[size_t(r.AudioStream())];
    EXPECT_EQ(info.sampleRate, c.sampleRate);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_NEAR(double(r.Duration()) / 1e7, c.seconds, 0.05);
    ASSERT_TRUE(r.SelectVideoStream(-1));
    AudioBlock first;
    // The first block is read on its own to check its times, and its samples are then put in front
    // of the rest.
    ASSERT_TRUE(r.NextAudioBlock(first));
    EXPECT_EQ(first.sampleRate, c.sampleRate);
    EXPECT_EQ(first.channels, c.channels);
    EXPECT_EQ(first.start, 0);
    // The exact stop is rarely a whole number: 1024 sample frames at 44100 Hz last 232199.5 units,
    // so rounding either way passes.
    EXPECT_NEAR(double(first.stop), double(first.frames()) * 1e7 / c.sampleRate, 1.0);
    std::vector<uint8_t> pcm = first.pcm;
    const std::vector<uint8_t> rest = ReadAllAudio(r);
    pcm.insert(pcm.end(), rest.begin(), rest.end());
    EXPECT_EQ(pcm.size(), reference.size());
    // No tolerance here: reading from the start must give the very samples ffmpeg gives. The size
    // is compared first, so a missing tail is reported as such.
    EXPECT_TRUE(pcm == reference);
    // Two bytes per sample: stereo at 44100 Hz makes 176400 bytes a second.
    EXPECT_NEAR(double(pcm.size()) / (2.0 * c.channels * c.sampleRate), c.seconds, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Clips, ClipTest, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<ClipCase>& p) { return CaseName(p.param.file); });
INSTANTIATE_TEST_SUITE_P(Sounds, SoundTest, ::testing::ValuesIn(kSounds),
                         [](const ::testing::TestParamInfo<SoundCase>& p) { return CaseName(p.param.file); });

TEST(MediaReaderYuv, LayoutsCarryTheDecodedPlanes)
{
    // The H.264 clip decodes to 4:2:0, so I420 must equal ffmpeg's planes byte for byte.
    const std::string& file = Fixture("clip.mp4");
    const int w = 160, h = 120;
    // Luma is 19200 bytes and each chroma plane a quarter of it, 4800, as both its sides are
    // halved; a frame takes 28800.
    const size_t luma = size_t(w) * h, chroma = luma / 4, frameBytes = luma + 2 * chroma;
    const std::vector<uint8_t> reference = FfmpegVideo(file, "yuv420p");
    const std::vector<uint8_t> yuyv = FfmpegVideo(file, "yuyv422");
    ASSERT_EQ(reference.size(), frameBytes * 50);

    for (PixelLayout layout : {PixelLayout::I420, PixelLayout::YV12, PixelLayout::NV12, PixelLayout::YUY2}) {
        MediaReader r;
        ASSERT_TRUE(r.Open(file));
        ASSERT_TRUE(r.SelectAudioStream(-1));
        r.SetVideoLayout(layout);
        const std::vector<VideoFrame> frames = ReadAllVideo(r);
        ASSERT_EQ(frames.size(), 50u);
        // Every seventh frame, from 0 to 49, is compared: eight frames spread over the clip.
        for (size_t i = 0; i < frames.size(); i += 7) {
            const uint8_t* ref = &reference[i * frameBytes];
            const std::vector<uint8_t>& d = frames[i].data;
            ASSERT_EQ(d.size(), PixelLayoutImageSize(layout, w, h));
            ASSERT_EQ(frames[i].layout, layout);
            // Starts as ffmpeg's Y, U, V planes, which is I420 already; the branches below
            // rearrange the chroma for the other layouts.
            std::vector<uint8_t> expect(ref, ref + frameBytes);
            if (layout == PixelLayout::YV12) {
                // YV12 stores V before U, so the two chroma planes change places.
                std::copy(ref + luma + chroma, ref + frameBytes, expect.begin() + long(luma));
                std::copy(ref + luma, ref + luma + chroma, expect.begin() + long(luma + chroma));
            } else if (layout == PixelLayout::NV12) {
                // NV12 keeps luma as it is and weaves the chroma into one plane of U, V pairs.
                for (size_t k = 0; k < chroma; ++k) {
                    expect[luma + 2 * k] = ref[luma + k];
                    expect[luma + 2 * k + 1] = ref[luma + chroma + k];
                }
            } else if (layout == PixelLayout::YUY2) {
                // YUY2 takes 2 bytes per pixel and has chroma on each row, so it can't be
                // rearranged from the 4:2:0 planes. It is held against ffmpeg's own conversion
                // with a small tolerance, and the exact comparison below is skipped.
                expect.assign(&yuyv[i * luma * 2], &yuyv[(i + 1) * luma * 2]);
                EXPECT_LE(MaxDifference(d.data(), expect.data(), expect.size()), 2) << "YUY2 frame " << i;
                continue;
            }
            EXPECT_TRUE(d == expect) << "layout " << int(layout) << " frame " << i;
        }
    }
}

TEST(MediaReaderYuv, OddSizedPicturesKeepTheirEdges)
{
    const std::string& file = Fixture("odd.mkv");
    const int w = 75, h = 45;
    const std::vector<uint8_t> planes = FfmpegVideo(file, "yuv420p");
    const std::vector<uint8_t> bgra = FfmpegVideo(file, "bgra");
    // Odd sides round up in the chroma planes: 75x45 needs 38x23 for each, so a frame is 3375 + 2
    // * 874 = 5123 bytes. Rounding down would lose the last column and row.
    const size_t yuvBytes = PixelLayoutImageSize(PixelLayout::I420, w, h);
    const size_t rgbBytes = size_t(w) * h * 4;
    ASSERT_EQ(planes.size(), yuvBytes * 5);
    for (PixelLayout layout : {PixelLayout::I420, PixelLayout::RGB32}) {
        MediaReader r;
        ASSERT_TRUE(r.Open(file));
        r.SetVideoLayout(layout);
        const std::vector<VideoFrame> frames = ReadAllVideo(r);
        ASSERT_EQ(frames.size(), 5u);
        for (size_t i = 0; i < frames.size(); ++i) {
            if (layout == PixelLayout::I420) {
                EXPECT_TRUE(std::equal(frames[i].data.begin(), frames[i].data.end(), &planes[i * yuvBytes]));
            } else {
                // The same conversion as of ffmpeg's own planes through the layout converter.
                std::vector<uint8_t> expect;
                PictureConverter conv;
                ASSERT_TRUE(conv.Convert(PixelLayout::I420, &planes[i * yuvBytes], yuvBytes, PixelLayout::RGB32, w, h,
                                         expect));
                EXPECT_TRUE(frames[i].data == expect) << "frame " << i;
                // Upright, and the edge column and row near ffmpeg's own colours.
                const std::vector<uint8_t> top = Flip(frames[i]);
                // The four corners, pixels 0, 74, 3300 and 3374. The equality above rests on the
                // library's own converter, so these are held against ffmpeg's colours as well,
                // loosely, because the two may spread chroma differently at an edge.
                for (size_t at : {size_t(0), size_t(w - 1), size_t(w) * (h - 1), size_t(w) * h - 1})
                    for (size_t k = 0; k < 3; ++k)
                        EXPECT_NEAR(top[at * 4 + k], bgra[i * rgbBytes + at * 4 + k], 40) << "pixel " << at;
            }
        }
    }
}

TEST(MediaReaderSeek, LandsOnTheFrameAndSampleAtTheTarget)
{
    struct Target {
        const char* file;
        int64_t time;
        int frame;  // picture shown at that time
    };
    // The frame is the time divided by 400000, rounded down: 10200000 gives 25.5, so picture 25 is
    // still showing, and 13990000 gives 34.975, so picture 34.
    const Target targets[] = {
        {"clip.mp4", 10000000, 25}, {"clip.mp4", 10200000, 25}, {"clip.mp4", 13990000, 34},
        {"clip.mkv", 12000000, 30}, {"clip.avi", 4000000, 10},  {"clip.mp4", 0, 0},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(std::string(t.file) + " at " + std::to_string(t.time));
        const std::string& file = Fixture(t.file);
        MediaReader r;
        ASSERT_TRUE(r.Open(file));
        const StreamInfo& v = r.Streams()[size_t(r.VideoStream())];
        const size_t frameBytes = size_t(v.width) * size_t(v.height) * 4;
        const std::vector<uint8_t> reference = FfmpegVideo(file, "bgra");
        const std::vector<uint8_t> sound = FfmpegAudio(file);
        const StreamInfo& a = r.Streams()[size_t(r.AudioStream())];

        // Read a little first so that the seek has to throw away decoder state.
        VideoFrame f;
        ASSERT_TRUE(r.NextVideoFrame(f));
        AudioBlock b;
        ASSERT_TRUE(r.NextAudioBlock(b));
        ASSERT_TRUE(r.Seek(t.time));

        ASSERT_TRUE(r.NextVideoFrame(f));
        // The first picture after a seek must already be the one showing at the target, not the
        // key frame before it that decoding may have to start from.
        EXPECT_EQ(f.start, int64_t(t.frame) * 400000);
        EXPECT_LE(f.start, t.time);
        EXPECT_GT(f.stop, t.time);
        EXPECT_LE(MaxDifference(Flip(f).data(), &reference[size_t(t.frame) * frameBytes], frameBytes), 2);

        ASSERT_TRUE(r.NextAudioBlock(b));
        const size_t frameSize = size_t(a.channels) * 2;
        // Multiplies before dividing, so that no fraction is lost early, and scales by whole
        // sample frames last, so the offset never splits one. For clip.mp4 at 10200000: 44982
        // sample frames of 4 bytes, offset 179928.
        const size_t at = size_t(t.time * a.sampleRate / 10000000) * frameSize;
        EXPECT_LE(b.start, t.time);
        // The block may start before the target by less than one sample, 226.8 units at 44100 Hz.
        EXPECT_GT(double(b.start), t.time - 1e7 / a.sampleRate);
        // Fatal, because the loop below reads that many bytes of the reference from the offset on.
        ASSERT_LE(at + b.pcm.size(), sound.size());
        // Lossy decoders restarted mid-stream may differ in the last bits, never by a sample's shift.
        const int16_t* got = reinterpret_cast<const int16_t*>(b.pcm.data());
        const int16_t* want = reinterpret_cast<const int16_t*>(&sound[at]);
        int worst = 0;
        for (size_t i = 0; i < b.pcm.size() / 2; ++i)
            worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
        EXPECT_LE(worst, 16);
    }
}

TEST(MediaReaderSeek, StillPictureCanBeReadAgain)
{
    MediaReader r;
    ASSERT_TRUE(r.Open(Fixture("still.png")));
    VideoFrame first, again;
    ASSERT_TRUE(r.NextVideoFrame(first));
    // A still gives one picture and then ends; the seek must bring the reader back from that end.
    EXPECT_TRUE(r.NextVideoFrame(again).endOfStream());
    ASSERT_TRUE(r.Seek(0));
    ASSERT_TRUE(r.NextVideoFrame(again));
    EXPECT_TRUE(again.data == first.data);
    // A file without sound reports WrongState here, not the end of a stream.
    EXPECT_TRUE(r.NextAudioBlock(*std::make_unique<AudioBlock>()).code() == MediaErrc::WrongState);
}

TEST(MediaReaderErrors, ReportsBadInputClearly)
{
    mctest::TempDir dir;
    const std::string text = dir.File("notes.txt");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the reader opens it.
    std::ofstream(text) << "this is not a media file\n";
    MediaReader r;
    VideoFrame f;
    EXPECT_EQ(r.NextVideoFrame(f).code(), MediaErrc::WrongState);
    EXPECT_EQ(r.Seek(0).code(), MediaErrc::WrongState);
    EXPECT_EQ(r.Open(dir.File("missing.mp4")).code(), MediaErrc::NotFound);
    EXPECT_FALSE(r.IsOpen());
    const MediaStatus st = r.Open(text);
    EXPECT_FALSE(st.ok());
    EXPECT_FALSE(st.message().empty());
    EXPECT_FALSE(r.IsOpen());

    // The same reader opens a good file after two failures, so a failed Open must leave it usable.
    ASSERT_TRUE(r.Open(Fixture("clip.mp4")));
    // The index exists but belongs to the audio stream: the kind is checked as well as the range.
    EXPECT_EQ(r.SelectVideoStream(r.AudioStream()).code(), MediaErrc::InvalidArgument);
    EXPECT_EQ(r.SelectVideoStream(99).code(), MediaErrc::InvalidArgument);
    EXPECT_EQ(r.Seek(-1).code(), MediaErrc::InvalidArgument);
}

TEST(MediaReaderThreads, PicturesAndSoundPulledOnTwoThreads)
{
    // As a source filter's two output pins do: each stream on its own streaming thread.
    for (const char* name : {"clip.mp4", "clip.avi"}) {
        const std::string& file = Fixture(name);
        // Fetched before the threads start, since the cache behind it has no lock.
        const std::vector<uint8_t> sound = FfmpegAudio(file);
        MediaReader r;
        ASSERT_TRUE(r.Open(file));
        std::vector<VideoFrame> frames;
        std::vector<uint8_t> pcm;
        // Each thread fills its own result, and the results are read only after both joins; the
        // reader is the only object the threads share.
        std::thread videoThread([&] { frames = ReadAllVideo(r); });
        std::thread audioThread([&] { pcm = ReadAllAudio(r); });
        videoThread.join();
        audioThread.join();
        EXPECT_EQ(frames.size(), 50u) << name;
        EXPECT_TRUE(pcm == sound) << name;
    }
}

TEST(MediaReaderErrors, TruncatedFilesEndCleanly)
{
    // A recording cut short: the reader either refuses the file or plays what is there and ends.
    mctest::TempDir dir;
    for (const char* name : {"clip.mp4", "clip.mkv", "clip.avi"}) {
        const std::vector<uint8_t> whole = mctest::ReadFile(Fixture(name));
        for (double part : {0.3, 0.7}) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(part));
            const std::string cut = dir.File(std::string("cut_") + name);
            // Opening for output empties the file, so the 70 percent cut replaces the 30 percent
            // one. The stream is closed at the end of the statement, before the reader opens the
            // path.
            std::ofstream(cut, std::ios::binary)
                .write(reinterpret_cast<const char*>(whole.data()), std::streamsize(double(whole.size()) * part));
            MediaReader r;
            // Refusing the file is a valid outcome, for instance when the cut took away what the
            // container needs to be opened.
            if (!r.Open(cut).ok())
                continue;
            int pictures = 0;
            VideoFrame f;
            MediaStatus st;
            // The cap turns a reader that never ends into a failed check instead of a hanging
            // test: 1000 is far above the 50 pictures of the whole clip.
            while (pictures < 1000 && (st = r.NextVideoFrame(f)).ok())
                ++pictures;
            EXPECT_LT(pictures, 50);
            // Stopping on a read error is fine too, as long as it ends and says why.
            EXPECT_TRUE(st.endOfStream() || !st.message().empty());
            AudioBlock b;
            int blocks = 0;
            while (blocks < 10000 && (st = r.NextAudioBlock(b)).ok())
                ++blocks;
            EXPECT_LT(blocks, 10000);
        }
    }
}

namespace {

// An AVI of headers only: one video stream of the code and size, no pictures.
std::string HeaderOnlyAvi(const char* fourcc, int32_t width, int32_t height)
{
    // Appends the lowest byte first, as RIFF demands: 40 becomes the bytes 40, 0, 0, 0.
    auto u32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += char(v >> (8 * i));
    };
    // A chunk is its four-character id, the size of the data and the data. RIFF pads data of odd
    // length, which is not done here; the chunks built below all have even lengths.
    auto chunk = [&](const char* id, const std::string& data) {
        std::string s(id, 4);
        u32(s, uint32_t(data.size()));
        return s + data;
    };
    // The list type is part of the data and counts in the size, so the empty "movi" list has size
    // 4.
    auto list = [&](const char* id, const std::string& data) { return chunk("LIST", std::string(id, 4) + data); };
    std::string avih;
    // The main header has 14 fields, 56 bytes. It starts with 40000 microseconds per frame, 25
    // frames a second, matching scale 1 and rate 25 in the stream header below.
    for (uint32_t v : {40000u, 0u, 0u, 0x10u, 1u, 0u, 1u, 0u, uint32_t(width), uint32_t(height), 0u, 0u, 0u, 0u})
        u32(avih, v);
    std::string strh = std::string("vids") + std::string(fourcc, 4);
    for (uint32_t v : {0u, 0u, 0u, 1u, 25u, 0u, 1u, 0u, 0xFFFFFFFFu, 0u, 0u, 0u})
        u32(strh, v);
    std::string strf;
    // The stream format is a 40-byte bitmap header that begins with its own size. Planes and bits
    // per pixel are 16-bit fields, written together as one value: 1 in the low half, 24 in the
    // high half.
    u32(strf, 40);
    u32(strf, uint32_t(width));
    u32(strf, uint32_t(height));
    u32(strf, 1u | (24u << 16));
    strf += std::string(fourcc, 4);
    for (int i = 0; i < 5; ++i)
        u32(strf, 0);
    // Built from the inside out, because each size must be known before it is written in front of
    // its data.
    const std::string body = std::string("AVI ") +
                             list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf))) +
                             list("movi", "");
    return chunk("RIFF", body);
}

} // namespace

TEST(MediaReaderErrors, PicturesLargerThanTheLargestOutputAreRefused)
{
    // Refused when opened, before a decoder or a picture buffer is made for them.
    mctest::TempDir dir;
    const std::string path = dir.File("large.avi");
    // One side over the limit is enough: the width is too large, while 100 rows would be fine.
    std::ofstream(path, std::ios::binary) << HeaderOnlyAvi("MJPG", 20000, 100);
    MediaReader r;
    const MediaStatus st = r.Open(path);
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(st.message(), "the picture of 20000x100 is larger than 16384x16384");
    EXPECT_FALSE(r.IsOpen());

    // The limit itself is allowed, so 16384 opens and only more is refused. The file is rewritten
    // under the same path, and the reader that refused it before is used again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << HeaderOnlyAvi("MJPG", 16384, 100);
    EXPECT_TRUE(r.Open(path).ok()) << "the largest side is read";
}
