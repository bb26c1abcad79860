/*
 * Runs made-up pictures and a made-up tone through the encoders and checks what comes back out.
 * The compression tests open an encoder, feed it piece by piece and flush it for what it still
 * holds. The packets then go either into an AVI that ffprobe and ffmpeg read, or straight into
 * VideoDecoder. As the codecs are lossy, pictures are compared by mean difference and sound by
 * loudness, not byte by byte. The remaining tests pin the error codes for refused settings and for
 * calls made in the wrong state.
 */
#include "TestFiles.h"

#include <Media/AudioEncoder.h>
#include <Media/AviWriter.h>
#include <Media/MediaLog.h>
#include <Media/VideoDecoder.h>
#include <Media/VideoEncoder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace mcmedia;
using mctest::Quote;

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

// Bottom-up RGB32: a red top half, a blue bottom half and a bar that moves with the frame number.
std::vector<uint8_t> Picture(int number)
{
    std::vector<uint8_t> pic(size_t(kWidth) * kHeight * 4);
    for (int row = 0; row < kHeight; ++row) {
        // Row 0 is the lowest row, so rows 32 to 63 form the upper half.
        const bool top = row >= kHeight / 2;
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &pic[(size_t(row) * kWidth + size_t(x)) * 4];
            // The bar is 8 pixels wide and moves one column per frame, wrapping after 96 / 8 = 12:
            // frame 13 lights column 1, x 8 to 15. Neighbouring frames therefore differ, and a
            // lost or swapped picture shows in the comparison.
            const bool bar = x / 8 == number % (kWidth / 8);
            p[0] = top ? 40 : 200;
            p[1] = bar ? 230 : 60;
            p[2] = top ? 210 : 30;
            p[3] = 255;
        }
    }
    return pic;
}

// Copies whole rows from the last to the first, so row 63 of a bottom-up picture comes out first;
// the pixels within a row keep their order.
std::vector<uint8_t> TopDown(const std::vector<uint8_t>& pic)
{
    std::vector<uint8_t> out;
    const size_t stride = size_t(kWidth) * 4;
    for (int y = kHeight - 1; y >= 0; --y)
        out.insert(out.end(), pic.begin() + long(size_t(y) * stride), pic.begin() + long(size_t(y + 1) * stride));
    return out;
}

// Averages over the blue, green and red bytes of 32-bit pixels. n must cover at least one pixel:
// for n = 0 the result is 0 / 0, a NaN, which fails an EXPECT_LT.
double MeanDifference(const uint8_t* a, const uint8_t* b, size_t n)
{
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i % 4 == 3)
            continue;  // alpha
        sum += std::abs(int(a[i]) - int(b[i]));
        ++count;
    }
    return sum / double(count);
}

// The codec alone does not identify a case, since MPEG-4 runs under two tags; the tag therefore
// also names the test.
struct VideoCase {
    VideoCodec codec;
    const char* name;
    const char* tag;  // FOURCC asked for and expected in the file
};

// Reads exactly four characters, so a tag must not be shorter.
uint32_t TagOf(const VideoCase& c) { return MakeFourcc(c.tag[0], c.tag[1], c.tag[2], c.tag[3]); }

class VideoCompressor : public ::testing::TestWithParam<VideoCase> {};

} // namespace

TEST_P(VideoCompressor, OutputInAviDecodesWithFfmpeg)
{
    const VideoCase& c = GetParam();
    constexpr int kFrames = 20;
    VideoEncoderSettings s;
    s.codec = c.codec;
    s.width = kWidth;
    s.height = kHeight;
    s.quality = 3;
    // With 20 pictures the key frames of MPEG-4 and MPEG-2 fall on 0, 8 and 16, so the interval is
    // seen to repeat.
    s.keyInterval = 8;
    s.fourcc = TagOf(c);
    VideoEncoder enc;
    ASSERT_TRUE(enc.Open(s));
    EXPECT_EQ(enc.Fourcc(), TagOf(c));

    mctest::TempDir dir;
    const std::string path = dir.File("compressed.avi");
    AviWriter w;
    ASSERT_TRUE(w.Open(path));
    const BitmapInfo format = enc.OutputFormat();
    int video = -1;
    ASSERT_TRUE(w.AddStream(AviVideoHeader(format, 25, 1), format.ToBytes(), video));

    // Kept top-down because ffmpeg's raw output starts with the top row, while the encoder is fed
    // the bottom-up original.
    std::vector<uint8_t> source;
    std::vector<EncodedPacket> packets;
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<uint8_t> pic = Picture(i);
        const std::vector<uint8_t> top = TopDown(pic);
        source.insert(source.end(), top.begin(), top.end());
        // Times count units of 100 ns: 400000 is 40 ms, one picture at the 25 per second given to
        // the AVI header. Packets gather in one list over all calls and are counted only after
        // Flush, since an encoder may hold some back.
        ASSERT_TRUE(enc.Encode(pic.data(), pic.size(), int64_t(i) * 400000, packets));
    }
    ASSERT_TRUE(enc.Flush(packets));
    // Flush ends the encoding, so a further picture is refused; the count below also shows that
    // the refused call added no packet.
    EXPECT_EQ(enc.Encode(source.data(), source.size(), 0, packets).code(), MediaErrc::WrongState);
    ASSERT_EQ(packets.size(), size_t(kFrames));
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].start, int64_t(i) * 400000);
        // Motion JPEG is all key frames; MPEG-4 and MPEG-2 every keyInterval pictures.
        EXPECT_EQ(packets[i].keyFrame, c.codec == VideoCodec::MotionJpeg || i % 8 == 0) << "packet " << i;
        ASSERT_TRUE(w.Write(video, packets[i].data.data(), packets[i].data.size(), packets[i].keyFrame));
    }
    // The file has to be finished before ffprobe and ffmpeg open it by its path.
    ASSERT_TRUE(w.Close());

    EXPECT_EQ(mctest::ProbeStream(path, "v:0", "codec_name,codec_tag_string,width,height,nb_read_frames", true),
              std::string(c.name) + "\n" + c.tag + "\n96\n64\n20");
    const std::vector<uint8_t> decoded =
        mctest::Capture("ffmpeg -nostdin -v error -i " + Quote(path) + " -f rawvideo -pix_fmt bgra -");
    // Fatal, because the loop below indexes both buffers by frame: 20 pictures of 96 * 64 * 4 =
    // 24576 bytes.
    ASSERT_EQ(decoded.size(), source.size());
    const size_t frameBytes = size_t(kWidth) * kHeight * 4;
    for (int i = 0; i < kFrames; ++i) {
        const uint8_t* got = &decoded[size_t(i) * frameBytes];
        // The limit leaves room for coding loss but not for a wrong frame. A bar one step off
        // changes green by 170 in 16 of 96 columns, a mean over three colours of 170 * 16 / 96 / 3
        // = 9.4.
        EXPECT_LT(MeanDifference(got, &source[size_t(i) * frameBytes], frameBytes), 6.0) << "frame " << i;
        // Upright: the first decoded row is the red top of the picture.
        EXPECT_GT(got[2], 150);
        EXPECT_LT(got[0], 100);
    }
}

TEST_P(VideoCompressor, DecompressorRestoresThePictures)
{
    const VideoCase& c = GetParam();
    VideoEncoderSettings s;
    s.codec = c.codec;
    s.width = kWidth;
    s.height = kHeight;
    s.quality = 3;
    s.fourcc = TagOf(c);
    VideoEncoder enc;
    ASSERT_TRUE(enc.Open(s));
    ASSERT_TRUE(VideoDecoder::CanDecode(enc.Fourcc()));
    VideoDecoder dec;
    // The decoder is set up from the encoder's own output format, with no file between them.
    ASSERT_TRUE(dec.Open(enc.OutputFormat(), PixelLayout::RGB32, 400000));

    std::vector<VideoFrame> pictures;
    std::vector<std::vector<uint8_t>> sources;
    for (int i = 0; i < 12; ++i) {
        sources.push_back(Picture(i));
        std::vector<EncodedPacket> packets;
        ASSERT_TRUE(enc.Encode(sources.back().data(), sources.back().size(), int64_t(i) * 400000, packets));
        for (const EncodedPacket& p : packets)
            ASSERT_TRUE(dec.Decode(p.data.data(), p.data.size(), p.start, pictures));
    }
    // The encoder is drained first and its last packets decoded; only then is the decoder drained,
    // so that pictures held in either one are counted.
    std::vector<EncodedPacket> tail;
    ASSERT_TRUE(enc.Flush(tail));
    for (const EncodedPacket& p : tail)
        ASSERT_TRUE(dec.Decode(p.data.data(), p.data.size(), p.start, pictures));
    ASSERT_TRUE(dec.Flush(pictures));
    ASSERT_EQ(pictures.size(), sources.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].start, int64_t(i) * 400000);
        // Decode is given a start but no stop. The picture length went into Open, and even the
        // last picture, which no later one bounds, must end 400000 after its start.
        EXPECT_EQ(pictures[i].stop, int64_t(i + 1) * 400000);
        ASSERT_EQ(pictures[i].data.size(), sources[i].size());
        // Both bottom-up: compared as they are.
        EXPECT_LT(MeanDifference(pictures[i].data.data(), sources[i].data(), sources[i].size()), 6.0) << i;
    }
}

TEST(VideoDecompressor, RefusesUnknownAndUncompressedFormats)
{
    VideoDecoder dec;
    BitmapInfo format;
    format.width = 16;
    format.height = 16;
    EXPECT_EQ(dec.Open(format).code(), MediaErrc::Unsupported);  // plain RGB
    format.compression = MakeFourcc('Z', 'Q', '9', '9');
    EXPECT_FALSE(VideoDecoder::CanDecode(format.compression));
    EXPECT_EQ(dec.Open(format).code(), MediaErrc::Unsupported);
    std::vector<VideoFrame> out;
    const uint8_t junk[4] = {1, 2, 3, 4};
    // Both calls to Open were refused, so the decoder still counts as not open.
    EXPECT_EQ(dec.Decode(junk, 4, 0, out).code(), MediaErrc::WrongState);
    format.compression = MakeFourcc('M', 'J', 'P', 'G');
    ASSERT_TRUE(dec.Open(format));
    // The decoder's complaint reaches the log handler, not stderr.
    std::vector<std::string> messages;
    // The handler holds a reference to the local list, so it must be removed before the test
    // returns. The check in between is an EXPECT for that reason: a failed ASSERT would return
    // with the handler still set.
    SetMediaLogHandler([&](MediaLogLevel level, const std::string& text) {
        if (level == MediaLogLevel::Error)
            messages.push_back(text);
    });
    EXPECT_FALSE(dec.Decode(junk, 4, 0, out).ok());
    SetMediaLogHandler(nullptr);
    EXPECT_TRUE(out.empty());
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("JPEG"), std::string::npos) << messages[0];
}

// Test names must be unique, and the codec name would appear twice for MPEG-4, so the tag is used.
INSTANTIATE_TEST_SUITE_P(Codecs, VideoCompressor,
                         ::testing::Values(VideoCase{VideoCodec::MotionJpeg, "mjpeg", "MJPG"},
                                           VideoCase{VideoCodec::Mpeg4Part2, "mpeg4", "FMP4"},
                                           VideoCase{VideoCodec::Mpeg4Part2, "mpeg4", "XVID"},
                                           VideoCase{VideoCodec::Mpeg2Video, "mpeg2video", "MPG2"}),
                         [](const ::testing::TestParamInfo<VideoCase>& p) { return std::string(p.param.tag); });

TEST(VideoCompressorSettings, RefusesWhatItCannotEncode)
{
    VideoEncoder enc;
    VideoEncoderSettings s;
    EXPECT_EQ(enc.Open(s).code(), MediaErrc::InvalidArgument);  // no size
    s.width = 33;
    s.height = 20;
    s.codec = VideoCodec::Mpeg4Part2;
    EXPECT_EQ(enc.Open(s).code(), MediaErrc::InvalidArgument);  // odd width
    s.codec = VideoCodec::MotionJpeg;
    // The same 33x20 that MPEG-4 refused is accepted here, on the encoder whose earlier calls to
    // Open failed.
    ASSERT_TRUE(enc.Open(s));
    EXPECT_EQ(enc.Fourcc(), MakeFourcc('M', 'J', 'P', 'G'));
    std::vector<EncodedPacket> out;
    std::vector<uint8_t> small(10);
    // A picture of this size needs 33 * 20 * 4 = 2640 bytes; a shorter buffer is refused instead
    // of being read past its end.
    EXPECT_EQ(enc.Encode(small.data(), small.size(), 0, out).code(), MediaErrc::InvalidArgument);
}

TEST(AudioCompressor, MpegAudioInAviDecodesWithFfmpeg)
{
    struct Case {
        AudioCodec codec;
        const char* name;
    };
    for (const Case& c : {Case{AudioCodec::Mp3, "mp3"}, Case{AudioCodec::Mp2, "mp2"}}) {
        // Names the codec in failure messages, as both rounds share the same lines. A failed
        // ASSERT leaves the whole test, so mp2 is not tried after one in the mp3 round.
        SCOPED_TRACE(c.name);
        AudioEncoderSettings s;
        s.codec = c.codec;
        AudioEncoder enc;
        ASSERT_TRUE(enc.Open(s));
        ASSERT_EQ(enc.FrameSize(), 1152);

        // One second of a 1 kHz tone in blocks that don't line up with the codec's frames.
        constexpr int kRate = 44100;
        std::vector<EncodedPacket> packets;
        for (int block = 0; block < 10; ++block) {
            // A block holds 4410 stereo pairs: three frames of 1152 and 954 pairs over, which the
            // encoder has to carry into the next block.
            std::vector<int16_t> pcm(size_t(kRate / 10) * 2);
            for (size_t i = 0; i < pcm.size() / 2; ++i) {
                // Time runs on across blocks (block 3 starts at 13230 / 44100 = 0.3 s), so the
                // sine has no jump at the seams.
                const double t = double(block * (kRate / 10) + int(i)) / kRate;
                pcm[2 * i] = pcm[2 * i + 1] = int16_t(8000 * std::sin(2 * M_PI * 1000 * t));
            }
            ASSERT_TRUE(enc.Encode(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2, packets));
        }
        const int16_t odd[3] = {0, 0, 0};
        // Six bytes are one and a half stereo pairs of 4 bytes, and a split pair is refused.
        EXPECT_EQ(enc.Encode(reinterpret_cast<const uint8_t*>(odd), 6, packets).code(), MediaErrc::InvalidArgument);
        ASSERT_TRUE(enc.Flush(packets));
        // 44100 / 1152 rounds down to 38, the number of full frames in one second of input.
        ASSERT_GE(packets.size(), size_t(kRate / 1152));

        mctest::TempDir dir;
        const std::string path = dir.File("sound.avi");
        AviWriter w;
        ASSERT_TRUE(w.Open(path));
        const WaveFormat format = enc.OutputFormat();
        int audio = -1;
        ASSERT_TRUE(w.AddStream(AviAudioHeader(format, uint32_t(enc.FrameSize())), format.ToBytes(), audio));
        for (const EncodedPacket& p : packets)
            ASSERT_TRUE(w.Write(audio, p.data.data(), p.data.size(), true));
        ASSERT_TRUE(w.Close());

        EXPECT_EQ(mctest::ProbeStream(path, "a:0", "codec_name,sample_rate,channels"),
                  std::string(c.name) + "\n44100\n2");
        const std::vector<uint8_t> decoded =
            mctest::Capture("ffmpeg -nostdin -v error -i " + Quote(path) + " -f s16le -");
        const double seconds = double(decoded.size()) / (4.0 * kRate);
        EXPECT_GE(seconds, 1.0);
        // The codec works in whole frames and may add padding, so up to three extra frames, about
        // 0.078 s, are accepted.
        EXPECT_LT(seconds, 1.0 + 3.0 * 1152 / kRate);
        // The tone survives: the decoded middle is loud, not silence or noise bursts.
        const int16_t* samples = reinterpret_cast<const int16_t*>(decoded.data());
        double energy = 0;
        // Counts 16-bit samples, not bytes: size / 8 lies a quarter of the way in, past the
        // start-up of the codec. The window of 8820 samples is 0.1 s of stereo, 100 full periods
        // of the tone.
        const size_t from = decoded.size() / 8, to = from + 4410 * 2;
        for (size_t i = from; i < to; ++i)
            energy += double(samples[i]) * samples[i];
        const double rms = std::sqrt(energy / double(to - from));
        // A sine of amplitude 8000 has an RMS of 8000 / 1.414 = 5657, so 4857 to 6457 passes.
        EXPECT_NEAR(rms, 8000 / std::sqrt(2.0), 800);
    }
}

TEST(AudioCompressor, RefusesFormatsMpegAudioCannotCarry)
{
    AudioEncoder enc;
    AudioEncoderSettings s;
    s.channels = 6;
    EXPECT_EQ(enc.Open(s).code(), MediaErrc::InvalidArgument);
    s.channels = 2;
    s.sampleRate = 12345;
    EXPECT_EQ(enc.Open(s).code(), MediaErrc::Unsupported);
    std::vector<EncodedPacket> out;
    // After two refused calls to Open the state is reported, even though the data is null and
    // empty as well.
    EXPECT_EQ(enc.Encode(nullptr, 0, out).code(), MediaErrc::WrongState);
}
