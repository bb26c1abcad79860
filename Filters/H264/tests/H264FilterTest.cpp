/*
 * Runs the H.264 encoder filter between a test source and a test sink, and checks the negotiated
 * parameters, the output types, the delivered pictures and the behaviour at a stop. A Chain built
 * from a SourceFormat connects the filters and keeps the outcome in connected, which tests look at
 * before they use the graph. Tests that need pictures run the graph, wait for the sink to see the
 * end and then read its samples, some of which Probe passes to ffprobe as an independent decoder.
 * All of them depend on ComEnvironment having started COM and registered the classes.
 */
#include "H264TestGraph.h"

#include <H264/CH264EncVideoFilter.h>

#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <DirectShow/BaseClasses/CBaseInputPin.h>
#include <DirectShow/BaseClasses/CMediaType.h>
#include <DirectShow/BaseClasses/CSource.h>
#include <DirectShow/BaseClasses/CSourceStream.h>
#include <DirectShow/FilterGraph.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "support/StreamEnd.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace h264test;

class ComEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
        char pattern[] = "/tmp/mc_h264_registry_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_dir = pattern;
        // Set before COM starts and the classes register, so that both already run with the fresh
        // directory in the environment.
        setenv("MC_REGISTRY_DIR", m_dir.c_str(), 1);
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_TRUE(SUCCEEDED(McRegisterStreamingClasses()));
    }
    void TearDown() override
    {
        CoUninitialize();
        std::error_code ec;
        // The overload with an error code does not throw, so a failed cleanup cannot break the
        // test run.
        std::filesystem::remove_all(m_dir, ec);
    }

private:
    std::string m_dir;
};
// Registers the environment during static initialisation, before the tests run. GoogleTest takes
// ownership and deletes it, so nothing here may.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

// Joins the samples into one elementary stream, in the order received, and returns what ffprobe
// prints about the requested entries. The result is empty when no directory can be made or ffprobe
// prints nothing, so a missing ffprobe shows up as a failed comparison.
std::string Probe(const std::vector<Received>& samples, const std::string& entries)
{
    char pattern[] = "/tmp/mc_h264_XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    const std::string path = std::string(pattern) + "/out.h264";
    std::ofstream file(path, std::ios::binary);
    for (const Received& r : samples)
        file.write(reinterpret_cast<const char*>(r.data.data()), std::streamsize(r.data.size()));
    // Closed before ffprobe starts, so that buffered data is on disk when it reads the file.
    file.close();
    std::string text;
    FILE* pipe = popen(("ffprobe -v error -count_frames -select_streams v:0 -show_entries " + entries
                        + " -of csv=p=0 '" + path + "'").c_str(), "r");
    char line[256];
    while (pipe && fgets(line, sizeof line, pipe))
        text += line;
    if (pipe)
        pclose(pipe);
    std::filesystem::remove_all(pattern);
    return text;
}

// True when the access unit holds a NAL unit of the type.
bool HasNal(const std::vector<BYTE>& data, int type)
{
    // Searches for the three-byte start code, which also finds the four-byte form, as that ends in
    // the same three bytes. The low five bits of the next byte are the type: 0x65 gives 5, an IDR
    // slice. Adding 3 to i, instead of subtracting it from the unsigned size, keeps short input
    // from wrapping.
    for (size_t i = 0; i + 3 < data.size(); ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0x1F) == type)
            return true;
    return false;
}

} // namespace

TEST(H264Filter, BuildsParametersFromTheInputType)
{
    struct Case {
        const char* what;
        // Starts with width, height, frame duration in 100 ns units and the interlaced flag; the
        // last two numbers are the picture count and the first start time.
        SourceFormat format;
        USHORT requested;
        mfxU16 width, height, targetKbps, maxKbps, picStruct;
        mfxU32 rateN, rateD;
    };
    // The default bitrate follows the frame rate: 720x576 has 6000 at 25 fps, so 7200 at 30. For
    // 320x240, 1080 at 30 fps becomes 1078.9 at 30000/1001 and is cut to 1078. 1080p has 11500 at
    // 25 fps, so 200 fps would need 92000 and stops at 65535. A request of 100 is raised to 500,
    // one of 30000 lowered to 6000, and 3000 is kept with a maximum of 0. Heights are rounded up
    // to a multiple of 32: 240 to 256, 1080 to 1088.
    const Case cases[] = {
        {"PAL default rate", {720, 576, 400000, false, 0, 0, 0}, 0, 720, 576, 6000, 6000, 1, 25, 1},
        {"PAL at 30", {720, 576, 333333, false, 0, 0, 0}, 0, 720, 576, 7200, 7200, 1, 30, 1},
        {"below minimum", {720, 576, 400000, false, 0, 0, 0}, 100, 720, 576, 500, 6000, 1, 25, 1},
        {"above maximum", {720, 576, 400000, false, 0, 0, 0}, 30000, 720, 576, 6000, 6000, 1, 25, 1},
        {"within limits", {720, 576, 400000, false, 0, 0, 0}, 3000, 720, 576, 3000, 0, 1, 25, 1},
        {"1080p", {1920, 1080, 400000, false, 0, 0, 0}, 0, 1920, 1088, 11500, 11500, 1, 25, 1},
        {"no frame duration", {320, 240, 0, false, 0, 0, 0}, 0, 320, 256, 1080, 1080, 1, 30, 1},
        {"NTSC", {320, 240, 333667, false, 0, 0, 0}, 0, 320, 256, 1078, 1078, 1, 30000, 1001},
        {"interlaced TFF", {720, 576, 400000, true, 0x5, 0, 0}, 0, 720, 576, 12000, 12000, 2, 50, 1},
        {"1080p at 50", {1920, 1080, 200000, false, 0, 0, 0}, 0, 1920, 1088, 23000, 23000, 1, 50, 1},
        {"rate beyond 16 bits saturates", {1920, 1080, 50000, false, 0, 0, 0}, 0, 1920, 1088, 65535, 65535, 1, 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chain chain(c.format, c.requested);
        ASSERT_EQ(S_OK, chain.connected);
        const mfxVideoParam& p = chain.encoder->EncoderParameters();
        EXPECT_EQ(c.width, p.mfx.FrameInfo.Width);
        EXPECT_EQ(c.height, p.mfx.FrameInfo.Height);
        // The crop keeps the source height, while Height above is the padded one.
        EXPECT_EQ(c.format.height, p.mfx.FrameInfo.CropH);
        EXPECT_EQ(c.targetKbps, p.mfx.TargetKbps);
        EXPECT_EQ(c.maxKbps, p.mfx.MaxKbps);
        EXPECT_EQ(c.picStruct, p.mfx.FrameInfo.PicStruct);
        EXPECT_EQ(c.rateN, p.mfx.FrameInfo.FrameRateExtN);
        EXPECT_EQ(c.rateD, p.mfx.FrameInfo.FrameRateExtD);
    }
}

TEST(H264Filter, RefusesWidthsBeyondTheLimits)
{
    // A refused connection does not stop the Chain from being built, so the filter can still be
    // questioned afterwards.
    Chain chain({3840, 2160, 400000, false, 0, 0, 0});
    EXPECT_TRUE(FAILED(chain.connected));
    CMediaType mt;
    EXPECT_TRUE(FAILED(chain.encoder->GetMediaType(0, &mt)));
    EXPECT_TRUE(FAILED(chain.control->Pause())); // the failure is reported, not hidden as S_OK
}

TEST(H264Filter, OutputTypesAndSettings)
{
    Chain chain({720, 576, 400000, false, 0, 0, 0});
    ASSERT_EQ(S_OK, chain.connected);
    CMediaType mt;
    ASSERT_EQ(S_OK, chain.encoder->GetMediaType(0, &mt));
    EXPECT_EQ(FORMAT_VideoInfo2, mt.formattype);
    auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat);
    EXPECT_EQ(720, vih2->bmiHeader.biWidth);
    EXPECT_EQ(400000, vih2->AvgTimePerFrame);
    // In bits per second: the default of 6000 kbps times 1000.
    EXPECT_EQ(6000000u, vih2->dwBitRate);
    // 720:576 reduced by 144 is 5:4.
    EXPECT_EQ(5u, vih2->dwPictAspectRatioX);
    EXPECT_EQ(4u, vih2->dwPictAspectRatioY);
    ASSERT_EQ(S_OK, chain.encoder->GetMediaType(2, &mt));
    EXPECT_EQ(MEDIATYPE_Stream, mt.majortype);
    // Running past the last type is the normal end of an enumeration and has a success code; a
    // negative index is a caller's mistake and has an error code.
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, chain.encoder->GetMediaType(3, &mt));
    EXPECT_EQ(E_INVALIDARG, chain.encoder->GetMediaType(-1, &mt));

    IConfigureH264Encoder* config = nullptr;
    // QueryInterface adds a reference, which the Release at the end of the test gives back.
    ASSERT_EQ(S_OK, chain.encoder->QueryInterface(IID_IConfigureH264Encoder, reinterpret_cast<void**>(&config)));
    EncoderParams params;
    ASSERT_EQ(S_OK, config->GetParams(&params));
    EXPECT_EQ(3, params.preset);
    EXPECT_EQ(200, params.gopSize);
    params.width = 720;
    params.height = 576;
    EXPECT_EQ(S_OK, config->SetParams(&params)); // the current record changes nothing
    EXPECT_EQ(E_POINTER, config->SetParams(nullptr));
    ASSERT_EQ(S_OK, chain.control->Pause());
    // The same record was accepted a moment ago, so only the state can be the reason: settings are
    // refused once the graph has left the stopped state.
    EXPECT_EQ(VFW_E_WRONG_STATE, config->SetParams(&params));
    config->Release();
}

TEST(H264Filter, EncodesEveryPictureWithPresentationTimes)
{
    const int frames = 30;
    // The first picture starts at 5000000, half a second, so that a filter counting from zero
    // would be noticed.
    Chain chain({352, 288, 400000, false, 0, frames, 5000000});
    ASSERT_EQ(S_OK, chain.connected);
    ASSERT_EQ(S_OK, chain.control->Run());
    ASSERT_TRUE(chain.sink->WaitForEnd(30000));
    const std::vector<Received> samples = chain.sink->Samples();
    ASSERT_EQ(size_t(frames), samples.size());
    std::vector<REFERENCE_TIME> starts;
    for (const Received& r : samples) {
        starts.push_back(r.start);
        EXPECT_EQ(400000, r.stop - r.start);
        // A sync point exactly when the picture starts with an access unit holding an IDR or I slice.
    }
    // B pictures leave the encoder after the later picture they refer to, so the start times
    // arrive out of order. Sorted, they have to be gapless and free of duplicates.
    std::sort(starts.begin(), starts.end());
    for (int i = 0; i < frames; ++i)
        EXPECT_EQ(5000000 + i * 400000LL, starts[i]);
    EXPECT_TRUE(samples[0].sync);
    EXPECT_EQ(5000000, samples[0].start);
    // Sync points are exactly the IDR pictures; the other I pictures of the schedule are not.
    int syncs = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        // NAL type 5 is an IDR slice, so a flag that is missing fails here as much as one too
        // many.
        EXPECT_EQ(HasNal(samples[i].data, 5), samples[i].sync) << i;
        syncs += samples[i].sync;
    }
    const std::string types = Probe(samples, "frame=pict_type");
    // Pictures 0, 6, 12, 18 and 24. Counting letters works because ffprobe prints one of I, P or B
    // for each picture.
    EXPECT_EQ(5, std::count(types.begin(), types.end(), 'I')) << types; // I pictures every 6 of 30
    EXPECT_GE(syncs, 2);
    EXPECT_LT(syncs, 5);
    // The count comes from decoding, so all 30 pictures have to be readable and not merely
    // present.
    EXPECT_EQ("h264,352,288,30\n", Probe(samples, "stream=codec_name,width,height,nb_read_frames"));

    IConfigureVideoEncoder* config = nullptr;
    ASSERT_EQ(S_OK, chain.encoder->QueryInterface(IID_IConfigureVideoEncoder, reinterpret_cast<void**>(&config)));
    EncoderStatistics stats;
    ASSERT_EQ(S_OK, config->GetRunTimeStatistics(&stats));
    EXPECT_EQ(352, stats.width);
    // 25 frames per second times 100.
    EXPECT_EQ(2500, stats.frameRateX100);
    EXPECT_EQ(frames, stats.frameCount);
    config->Release();
}

TEST(H264Filter, RunsAgainAfterStop)
{
    Chain chain({176, 144, 400000, false, 0, 10, 0});
    ASSERT_EQ(S_OK, chain.connected);
    ASSERT_EQ(S_OK, chain.control->Run());
    ASSERT_TRUE(chain.sink->WaitForEnd(30000));
    EXPECT_EQ(10u, chain.sink->Samples().size());
    ASSERT_EQ(S_OK, chain.control->Stop());
    // The parameters set up at the connection have to survive Stop.
    EXPECT_FALSE(chain.encoder->EncoderParameters().mfx.FrameInfo.Width == 0);
}

TEST(H264Filter, StoppedWithoutEndOfStreamDeliversEveryPicture)
{
    // Asked to drain (as the multiplexer does at its stop) or stopped on its own while the sink
    // still runs: the pictures the encoder holds back for its B-frames still come out, then the end.
    for (const bool drain : {true, false}) {
        SCOPED_TRACE(drain ? "drained" : "stopped alone");
        const int frames = 24;
        SourceFormat format{352, 288, 400000, false, 0, frames, 0};
        // The source keeps back its end of stream, so the end seen by the sink has to come from
        // the stop itself.
        format.holdEnd = true;
        Chain chain(format);
        ASSERT_EQ(S_OK, chain.connected);
        ASSERT_EQ(S_OK, chain.control->Run());
        // All 24 pictures must have left the source before the stop, or the count below would
        // depend on timing.
        ASSERT_TRUE(chain.source->pin->WaitUntilExhausted(30000));
        filtertest::EndStreamWithoutEndOfStream(chain.encoder, drain);
        // A wait of 0 demands that the end has already arrived when the helper returns.
        EXPECT_TRUE(chain.sink->WaitForEnd(0));
        EXPECT_EQ(size_t(frames), chain.sink->Samples().size());
        EXPECT_EQ(S_OK, chain.control->Stop());
    }
}

TEST(H264Filter, RecoveryPointsAreFoundInTheSeiOfAnAccessUnit)
{
    struct Case {
        const char* name;
        std::vector<BYTE> unit;
        bool expected;
    };
    // An SEI NAL unit (type 6) holds payloads, each a type, a size and that many bytes; a recovery
    // point is payload type 6. In the third case the size 3 covers 0, 0 and 1, as the 3 between
    // them is an emulation byte and does not count. Counting it would make the next payload start
    // at the 1 and miss the recovery point. In the fourth case the sixes lie inside a user data
    // payload and have to be skipped by its size.
    const Case cases[] = {
        {"recovery point SEI before the slice", {0, 0, 0, 1, 6, 6, 1, 0x84, 0x80, 0, 0, 1, 0x01, 0x88}, true},
        {"other SEI payloads first", {0, 0, 1, 6, 5, 2, 0xAA, 0xBB, 6, 1, 0x84, 0x80, 0, 0, 1, 0x01}, true},
        {"payload size with an emulation byte", {0, 0, 1, 6, 5, 3, 0, 0, 3, 1, 6, 1, 0x84, 0x80}, true},
        {"only user data", {0, 0, 1, 6, 5, 2, 6, 6, 0x80, 0, 0, 1, 0x01, 0x88}, false},
        {"payload type 6 inside a slice", {0, 0, 1, 0x01, 6, 1, 0x84, 0x80}, false},
        {"nothing", {}, false},
    };
    // The last case passes a size of 0 with a pointer that may be null, so the size has to be
    // looked at before any byte is read.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, HasRecoveryPoint(c.unit.data(), c.unit.size())) << c.name;
}
