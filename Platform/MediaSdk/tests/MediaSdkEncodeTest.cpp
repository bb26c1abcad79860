/*
 * Drives the encoder and the frame resizer through the C API with pictures in system memory.
 * MakeFrame draws synthetic NV12 pictures, AvcParams gives a base configuration that the tests
 * adjust, and Encode submits the pictures, drains the encoder and copies out the coded data. The
 * fixture gives each test its own session and temporary directory. Coded pictures arrive in decode
 * order, so a test that needs display order works it out from the time stamps. One test runs
 * ffprobe, which has to be on the path.
 */
#include <MediaSdk/MediaSdk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The surface points into the pixel vector, so the vector must not be resized once MakeFrame has
// set the pointers. A frame has to outlive its encoding, because the encoder may hold pictures
// back after the submitting call returns.
struct Frame
{
    std::vector<mfxU8> pixels;
    mfxFrameSurface1 surface = {};
};

// An NV12 picture with a bar moving across a gradient.
std::unique_ptr<Frame> MakeFrame(mfxU16 width, mfxU16 height, int index)
{
    auto frame = std::make_unique<Frame>();
    // NV12 is a full luma plane followed by interleaved chroma of half that size: 352x288 takes
    // 101376 + 50688 = 152064 bytes.
    frame->pixels.resize(width * height * 3 / 2);
    // The bar is an eighth of the width, moves left by 4 pixels for each index and wraps round. At
    // width 352 and index 1 it covers columns 348 to 351 and 0 to 39.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->pixels[y * width + x] = ((x + index * 4) % width) < width / 8 ? 235 : mfxU8(16 + (x + y) % 200);
    // Chroma stays between 125 and 131, close to neutral grey.
    for (int i = width * height; i < width * height * 3 / 2; ++i)
        frame->pixels[i] = mfxU8(128 + (i % 7) - 3);
    mfxFrameSurface1& s = frame->surface;
    s.Info.FourCC = MFX_FOURCC_NV12;
    s.Info.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    s.Info.Width = s.Info.CropW = width;
    s.Info.Height = s.Info.CropH = height;
    s.Info.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    s.Data.Y = frame->pixels.data();
    s.Data.UV = s.Data.Y + width * height;
    s.Data.Pitch = width;
    // Time stamps count at 90 kHz, so a picture at 25 frames a second lasts 90000 / 25 = 3600
    // ticks. KeyFramesFollowTheGopSettings divides by the same number to get the index back.
    s.Data.TimeStamp = mfxU64(index) * 3600;
    return frame;
}

struct Coded
{
    std::vector<mfxU8> data;
    mfxU64 timeStamp;
    mfxU16 frameType;
};

// One pending output. The encoder fills the bitstream after the submitting call has returned, so
// each Output is allocated separately and keeps its address while the list of pending ones grows.
struct Output
{
    std::unique_ptr<mfxU8[]> buffer;
    mfxBitstream bs = {};
    mfxSyncPoint sync = nullptr;
};

mfxVideoParam AvcParams(mfxU16 width, mfxU16 height, mfxU16 kbps)
{
    mfxVideoParam p = {};
    p.mfx.CodecId = MFX_CODEC_AVC;
    p.mfx.TargetUsage = 7;
    p.mfx.RateControlMethod = MFX_RATECONTROL_CBR;
    // The peak equals the target, as constant bit rate needs.
    p.mfx.TargetKbps = p.mfx.MaxKbps = kbps;
    p.mfx.GopPicSize = 6;
    p.mfx.GopRefDist = 3;
    p.mfx.IdrInterval = 1;
    p.mfx.GopOptFlag = MFX_GOP_CLOSED;
    p.mfx.FrameInfo.FourCC = MFX_FOURCC_NV12;
    p.mfx.FrameInfo.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    p.mfx.FrameInfo.Width = width;
    p.mfx.FrameInfo.Height = height;
    p.mfx.FrameInfo.CropW = width;
    p.mfx.FrameInfo.CropH = height;
    p.mfx.FrameInfo.FrameRateExtN = 25;
    p.mfx.FrameInfo.FrameRateExtD = 1;
    p.mfx.FrameInfo.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    p.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    return p;
}

// Encodes the frames through the C API as a client does: submit, collect sync points, drain, sync.
std::vector<Coded> Encode(mfxSession session, std::vector<std::unique_ptr<Frame>>& frames, mfxU32 bufferBytes,
                          int* moreData = nullptr)
{
    std::vector<std::unique_ptr<Output>> pending;
    // Each call brings a fresh output, which is kept only when the encoder returns MFX_ERR_NONE
    // and so a sync point for it. With MFX_ERR_MORE_DATA the picture is taken in but the output is
    // dropped here.
    auto submit = [&](mfxFrameSurface1* surface) -> mfxStatus {
        auto out = std::make_unique<Output>();
        out->buffer.reset(new mfxU8[bufferBytes]);
        out->bs.Data = out->buffer.get();
        out->bs.MaxLength = bufferBytes;
        // The deadline makes an encoder that stays busy fail the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        mfxStatus status;
        do {
            status = MFXVideoENCODE_EncodeFrameAsync(session, nullptr, surface, &out->bs, &out->sync);
            if (status == MFX_WRN_DEVICE_BUSY)
                std::this_thread::yield();
        } while (status == MFX_WRN_DEVICE_BUSY && std::chrono::steady_clock::now() < deadline);
        if (status == MFX_ERR_NONE)
            pending.push_back(std::move(out));
        return status;
    };
    int waiting = 0;
    for (auto& frame : frames) {
        const mfxStatus status = submit(&frame->surface);
        EXPECT_TRUE(status == MFX_ERR_NONE || status == MFX_ERR_MORE_DATA) << status;
        waiting += status == MFX_ERR_MORE_DATA;
    }
    if (moreData)
        *moreData = waiting;
    // A null surface asks for the pictures still held back, one for each call, until the status is
    // no longer MFX_ERR_NONE.
    while (submit(nullptr) == MFX_ERR_NONE) {
    }
    std::vector<Coded> coded;
    for (auto& out : pending) {
        // The bitstream may be read only after its sync point has completed, so the wait comes
        // before the copy.
        EXPECT_EQ(MFX_ERR_NONE, MFXVideoCORE_SyncOperation(session, out->sync, 60000));
        coded.push_back(Coded{std::vector<mfxU8>(out->bs.Data + out->bs.DataOffset,
                                                 out->bs.Data + out->bs.DataOffset + out->bs.DataLength),
                              out->bs.TimeStamp, out->bs.FrameType});
    }
    return coded;
}

// Only standard output is collected, and the exit status is not looked at. A command that cannot
// start gives an empty text, which then fails the caller's comparison.
std::string RunText(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    pclose(pipe);
    return text;
}

class MfxEncode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mfxVersion version = {{1, 1}};
        ASSERT_EQ(MFX_ERR_NONE, MFXInit(MFX_IMPL_AUTO, &version, &session));
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/mc_mfx_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override
    {
        MFXClose(session);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    mfxSession session = nullptr;
    std::string dir;
};

} // namespace

TEST_F(MfxEncode, EveryPictureComesOutAsAPlayableStreamWithFreedSurfaces)
{
    mfxVideoParam p = AvcParams(352, 288, 800);
    ASSERT_EQ(MFX_ERR_NONE, MFXVideoENCODE_Init(session, &p));
    std::vector<std::unique_ptr<Frame>> frames;
    for (int i = 0; i < 40; ++i)
        frames.push_back(MakeFrame(352, 288, i));
    int moreData = 0;
    // Four bytes a pixel is well above the 1.5 of a raw NV12 picture, so room in the buffer is no
    // concern here.
    const std::vector<Coded> coded = Encode(session, frames, 352 * 288 * 4, &moreData);
    ASSERT_EQ(40u, coded.size());
    EXPECT_GT(moreData, 0); // pictures held back at first
    // Once every output has been synced, the encoder must hold no lock on an input surface.
    for (auto& frame : frames)
        EXPECT_EQ(0, frame->surface.Data.Locked);

    mfxEncodeStat stat = {};
    ASSERT_EQ(MFX_ERR_NONE, MFXVideoENCODE_GetEncodeStat(session, &stat));
    EXPECT_EQ(40u, stat.NumFrame);

    const std::string path = dir + "/out.h264";
    std::ofstream file(path, std::ios::binary);
    for (const Coded& c : coded)
        file.write(reinterpret_cast<const char*>(c.data.data()), std::streamsize(c.data.size()));
    // Closing flushes the stream to disk before ffprobe opens it.
    file.close();
    // Counting frames makes ffprobe decode the stream, so the 40 expected below are pictures that
    // really decode, not just packets.
    const std::string probe = RunText("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                      "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" + path + "'");
    EXPECT_EQ("h264,352,288,40\n", probe);
}

TEST_F(MfxEncode, KeyFramesFollowTheGopSettings)
{
    mfxVideoParam p = AvcParams(320, 240, 600);
    p.mfx.GopPicSize = 6;
    p.mfx.GopRefDist = 3;
    p.mfx.IdrInterval = 1; // every second I picture is an IDR picture
    ASSERT_EQ(MFX_ERR_NONE, MFXVideoENCODE_Init(session, &p));
    std::vector<std::unique_ptr<Frame>> frames;
    for (int i = 0; i < 30; ++i)
        frames.push_back(MakeFrame(320, 240, i));
    const std::vector<Coded> coded = Encode(session, frames, 320 * 240 * 4);
    ASSERT_EQ(30u, coded.size());
    // Two pictures with the same time stamp would share one key, which the size check below would
    // reveal.
    std::map<int, mfxU16> byDisplayIndex;
    for (const Coded& c : coded)
        byDisplayIndex[int(c.timeStamp / 3600)] = c.frameType;
    ASSERT_EQ(30u, byDisplayIndex.size());
    int bFrames = 0;
    for (const auto& entry : byDisplayIndex) {
        SCOPED_TRACE(entry.first);
        const bool intra = entry.second & MFX_FRAMETYPE_I;
        const bool idr = entry.second & MFX_FRAMETYPE_IDR;
        EXPECT_EQ(entry.first % 6 == 0, intra);
        EXPECT_EQ(entry.first % 12 == 0, idr);
        bFrames += (entry.second & MFX_FRAMETYPE_B) != 0;
    }
    EXPECT_GT(bFrames, 0);
    // Decode order starts with the IDR picture.
    EXPECT_TRUE(coded[0].frameType & MFX_FRAMETYPE_IDR);
}

TEST_F(MfxEncode, ConstantBitRateHoldsTheTargetOverTenSeconds)
{
    mfxVideoParam p = AvcParams(352, 288, 1000);
    p.mfx.GopPicSize = 50;
    p.mfx.GopRefDist = 3;
    p.mfx.IdrInterval = 0;
    ASSERT_EQ(MFX_ERR_NONE, MFXVideoENCODE_Init(session, &p));
    std::vector<std::unique_ptr<Frame>> frames;
    // Tripling the index moves the bar 12 pixels a picture, which gives the rate control more
    // motion to deal with.
    for (int i = 0; i < 250; ++i)
        frames.push_back(MakeFrame(352, 288, i * 3));
    const std::vector<Coded> coded = Encode(session, frames, 352 * 288 * 4);
    ASSERT_EQ(250u, coded.size());
    double bits = 0;
    for (const Coded& c : coded)
        bits += c.data.size() * 8.0;
    // 250 pictures at 25 a second last 10 seconds; the result may be 10 percent off the target.
    const double kbps = bits / 10.0 / 1000.0;
    EXPECT_NEAR(1000.0, kbps, 100.0);
}

TEST_F(MfxEncode, TooSmallBitstreamLosesOnlyThatPicture)
{
    mfxVideoParam p = AvcParams(176, 144, 200);
    p.mfx.GopRefDist = 1;
    ASSERT_EQ(MFX_ERR_NONE, MFXVideoENCODE_Init(session, &p));
    auto frame = MakeFrame(176, 144, 0);
    std::vector<mfxU8> small(8);
    mfxBitstream bs = {};
    bs.Data = small.data();
    bs.MaxLength = mfxU32(small.size());
    mfxSyncPoint sync = nullptr;
    mfxStatus status = MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &frame->surface, &bs, &sync);
    // Null surfaces push out the single picture if it was held back. The same 8-byte bitstream is
    // offered each time, so the picture is bound to land in it.
    while (status == MFX_ERR_MORE_DATA || status == MFX_WRN_DEVICE_BUSY)
        status = MFXVideoENCODE_EncodeFrameAsync(session, nullptr, nullptr, &bs, &sync);
    ASSERT_EQ(MFX_ERR_NONE, status);
    // Submission succeeds and the lack of room shows only at the sync, which must leave no partial
    // data behind. That sync also uses up the sync point, so a second one finds an invalid handle.
    EXPECT_EQ(MFX_ERR_NOT_ENOUGH_BUFFER, MFXVideoCORE_SyncOperation(session, sync, 60000));
    EXPECT_EQ(0u, bs.DataLength);
    EXPECT_EQ(MFX_ERR_INVALID_HANDLE, MFXVideoCORE_SyncOperation(session, sync, 0));
}

TEST_F(MfxEncode, VppResizesNv12)
{
    mfxVideoParam p = {};
    p.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
    auto in = MakeFrame(64, 64, 0);
    // Flat planes keep their value under any sensible scaling filter, so the checks below need no
    // knowledge of the filter and allow only 1 for rounding.
    std::memset(in->pixels.data(), 200, 64 * 64);
    std::memset(in->pixels.data() + 64 * 64, 90, 64 * 32);
    p.vpp.In = in->surface.Info;
    auto out = MakeFrame(32, 32, 0);
    p.vpp.Out = out->surface.Info;
    ASSERT_EQ(MFX_ERR_NONE, MFXVideoVPP_Init(session, &p));
    in->surface.Data.TimeStamp = 777;
    mfxSyncPoint sync = nullptr;
    ASSERT_EQ(MFX_ERR_NONE, MFXVideoVPP_RunFrameVPPAsync(session, &in->surface, &out->surface, nullptr, &sync));
    // A wait of 0 demands that the resized picture is already finished at this point.
    EXPECT_EQ(MFX_ERR_NONE, MFXVideoCORE_SyncOperation(session, sync, 0));
    EXPECT_EQ(777u, out->surface.Data.TimeStamp);
    EXPECT_NEAR(200, out->pixels[5 * 32 + 5], 1);
    // The output's chroma starts after its 32 * 32 luma bytes.
    EXPECT_NEAR(90, out->pixels[32 * 32 + 10], 1);
    // The resizer holds nothing back, so draining it with a null input yields no picture.
    EXPECT_EQ(MFX_ERR_MORE_DATA, MFXVideoVPP_RunFrameVPPAsync(session, nullptr, &out->surface, nullptr, &sync));
    EXPECT_EQ(MFX_ERR_NONE, MFXVideoVPP_Close(session));
}
