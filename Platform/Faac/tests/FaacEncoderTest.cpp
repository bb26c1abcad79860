/*
 * Tests the AAC encoder calls from outside, through the public header alone. A helper opens an
 * encoder with 16-bit input, another feeds it a generated sine and flushes it, and the tests judge
 * the frames that come out. They cover raw output with its decoder setup and bit rate, refused
 * configurations, and an ADTS file that ffprobe has to recognise.
 */
#include <Faac/faac.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Interleaved PCM with the same tone in each channel; frames counts samples per channel. The peak
// of 10000 stays well inside the 16-bit range.
std::vector<int16_t> Sine(double hz, unsigned rate, unsigned channels, unsigned frames)
{
    std::vector<int16_t> pcm(frames * channels);
    for (unsigned i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c)
            pcm[i * channels + c] = int16_t(10000 * std::sin(2 * M_PI * hz * i / rate));
    return pcm;
}

// A null handle means that opening or configuring failed. Otherwise the test has to close it.
struct Opened
{
    faacEncHandle handle;
    unsigned long inputSamples;
    unsigned long maxOutputBytes;
};

// Edits the encoder's live configuration and then submits it. If it is refused, the encoder is
// closed here, so the caller needs to check only the handle.
Opened Open(unsigned long rate, unsigned channels, unsigned output, unsigned long bitRatePerChannel)
{
    Opened o = {};
    o.handle = faacEncOpen(rate, channels, &o.inputSamples, &o.maxOutputBytes);
    if (!o.handle)
        return o;
    faacEncConfigurationPtr c = faacEncGetCurrentConfiguration(o.handle);
    c->mpegVersion = MPEG4;
    c->aacObjectType = LOW;
    c->jointmode = JOINT_NONE;
    c->useTns = 0;
    c->bandWidth = 0;
    c->bitRate = bitRatePerChannel;
    c->inputFormat = FAAC_INPUT_16BIT;
    c->outputFormat = output;
    if (!faacEncSetConfiguration(o.handle, c)) {
        faacEncClose(o.handle);
        o.handle = nullptr;
    }
    return o;
}

// Encodes whole frames of the PCM and flushes; returns the frames that came out.
std::vector<std::vector<unsigned char>> EncodeAll(const Opened& o, std::vector<int16_t>& pcm)
{
    std::vector<std::vector<unsigned char>> frames;
    std::vector<unsigned char> out(o.maxOutputBytes);
    // Only full blocks are passed and a shorter tail is dropped: two seconds of 44.1 kHz stereo
    // are 176400 samples, which makes 86 blocks of 2048.
    for (size_t at = 0; at + o.inputSamples <= pcm.size(); at += o.inputSamples) {
        // The cast only satisfies the signature; the encoder reads 16-bit samples because Open
        // chose that format.
        const int n = faacEncEncode(o.handle, reinterpret_cast<int32_t*>(&pcm[at]), unsigned(o.inputSamples),
                                    out.data(), unsigned(out.size()));
        EXPECT_GE(n, 0);
        if (n > 0)
            frames.emplace_back(out.begin(), out.begin() + n);
    }
    // Each empty call returns one frame, so the flush repeats until 0. The limit of 16 keeps a
    // faulty encoder from looping forever.
    for (int guard = 0; guard < 16; ++guard) {
        const int n = faacEncEncode(o.handle, nullptr, 0, out.data(), unsigned(out.size()));
        EXPECT_GE(n, 0);
        if (n <= 0)
            break;
        frames.emplace_back(out.begin(), out.begin() + n);
    }
    return frames;
}

} // namespace

TEST(Faac, RawStereoFramesWithAudioSpecificConfig)
{
    Opened o = Open(44100, 2, RAW_STREAM, 64000);
    ASSERT_NE(nullptr, o.handle);
    EXPECT_EQ(2048u, o.inputSamples);
    // 1536 is 768 bytes for each of the two channels, the largest raw frame.
    EXPECT_GE(o.maxOutputBytes, 1536u);
    unsigned char* info = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(0, faacEncGetDecoderSpecificInfo(o.handle, &info, &size));
    ASSERT_EQ(2u, size);
    EXPECT_EQ(0x12, info[0]); // AAC LC, 44.1 kHz
    EXPECT_EQ(0x10, info[1]); // two channels
    std::free(info);

    std::vector<int16_t> pcm = Sine(1000, 44100, 2, 44100 * 2);
    const auto frames = EncodeAll(o, pcm);
    // 86 whole input frames; every one comes out once the encoder is flushed, plus its priming frame.
    EXPECT_GE(frames.size(), 86u);
    EXPECT_LE(frames.size(), 88u);
    size_t bytes = 0;
    for (const auto& f : frames) {
        EXPECT_NE(0xFF, f[0]); // no ADTS syncword
        bytes += f.size();
    }
    // The sound lasts two seconds, so 32000 bytes would be exactly 128 kbit/s, which is 64 for
    // each channel.
    const double kbps = bytes * 8.0 / 2.0 / 1000.0;
    EXPECT_NEAR(128.0, kbps, 20.0);
    // Another empty call after the stream is drained must give 0, not an error. The temporary
    // vector lives until the call has returned.
    EXPECT_EQ(0, faacEncEncode(o.handle, nullptr, 0, std::vector<unsigned char>(o.maxOutputBytes).data(),
                               unsigned(o.maxOutputBytes)));
    EXPECT_EQ(0, faacEncClose(o.handle));
}

TEST(Faac, RefusedConfigurationKeepsThePreviousOne)
{
    Opened o = Open(44100, 2, RAW_STREAM, 64000);
    ASSERT_NE(nullptr, o.handle);
    struct Case { const char* what; void (*change)(faacEncConfiguration&); };
    // Each case spoils one field and leaves the others acceptable. At 44100 Hz the limits are
    // 264600 bits per second per channel and a band of 22050 Hz, so 400000 and 30000 are both too
    // high.
    const Case cases[] = {
        {"main profile", [](faacEncConfiguration& c) { c.aacObjectType = MAIN; }},
        {"bit rate beyond a frame", [](faacEncConfiguration& c) { c.bitRate = 400000; }},
        {"band beyond Nyquist", [](faacEncConfiguration& c) { c.bandWidth = 30000; }},
        {"LFE", [](faacEncConfiguration& c) { c.useLfe = 1; }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        faacEncConfigurationPtr c = faacEncGetCurrentConfiguration(o.handle);
        test.change(*c);
        EXPECT_EQ(0, faacEncSetConfiguration(o.handle, c));
        // The refusal must have undone the edit in the live structure, so the next case starts
        // from the accepted values again.
        c = faacEncGetCurrentConfiguration(o.handle);
        EXPECT_EQ(64000u, c->bitRate);
        EXPECT_EQ(unsigned(LOW), c->aacObjectType);
    }
    faacEncClose(o.handle);
}

TEST(Faac, AdtsStreamIsReadByFfprobe)
{
    Opened o = Open(44100, 2, ADTS_STREAM, 48000);
    ASSERT_NE(nullptr, o.handle);
    std::vector<int16_t> pcm = Sine(1000, 44100, 2, 44100);
    const auto frames = EncodeAll(o, pcm);
    // The frames are copies, so they outlive the encoder.
    faacEncClose(o.handle);
    ASSERT_FALSE(frames.empty());
    char dir[] = "/tmp/mc_faac_XXXXXX";
    // mkdtemp writes the final name into dir, which is why dir is an array and not a pointer to a
    // literal.
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string path = std::string(dir) + "/out.aac";
    FILE* file = std::fopen(path.c_str(), "wb");
    for (const auto& f : frames)
        std::fwrite(f.data(), 1, f.size(), file);
    std::fclose(file);
    std::string text;
    // Needs ffprobe on the path; without it text stays empty and the comparison fails. The csv
    // option p=0 leaves out the section name, so only the four values are printed.
    FILE* pipe = popen(("ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,channels -of csv=p=0 '"
                        + path + "'").c_str(), "r");
    char line[256];
    while (pipe && fgets(line, sizeof line, pipe))
        text += line;
    if (pipe)
        pclose(pipe);
    // The directory is removed before the result is compared, so a mismatch leaves nothing behind.
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    EXPECT_EQ("aac,LC,44100,2\n", text);
}
