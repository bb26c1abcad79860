/*
 * Checks how sessions, encoder parameters, surface requests and the system-memory allocator answer
 * valid and invalid input, without encoding a picture. The MfxSession fixture opens a session for
 * each test and expects it to close without error. Tests start from the valid parameters of
 * AvcParams and change single fields, so a differing status can be traced to that field. The
 * allocator test needs no session.
 */
#include <MediaSdk/MediaSdk.h>
#include <MediaSdk/SysMemFrameAllocator.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// GOP size, reference distance and buffer size stay 0, which leaves them for the encoder to
// choose.
mfxVideoParam AvcParams(mfxU16 width, mfxU16 height)
{
    mfxVideoParam p = {};
    p.mfx.CodecId = MFX_CODEC_AVC;
    p.mfx.TargetUsage = 4;
    p.mfx.RateControlMethod = MFX_RATECONTROL_CBR;
    p.mfx.TargetKbps = p.mfx.MaxKbps = 1000;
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

class MfxSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mfxVersion version = {{1, 1}};
        ASSERT_EQ(MFX_ERR_NONE, MFXInit(MFX_IMPL_AUTO, &version, &session));
    }
    void TearDown() override { EXPECT_EQ(MFX_ERR_NONE, MFXClose(session)); }
    mfxSession session = nullptr;
};

} // namespace

TEST_F(MfxSession, ReportsSoftwareImplementation)
{
    mfxIMPL impl = 0;
    ASSERT_EQ(MFX_ERR_NONE, MFXQueryIMPL(session, &impl));
    EXPECT_EQ(MFX_IMPL_SOFTWARE, impl);
    mfxVersion version = {{1, 2}};
    mfxSession other = nullptr;
    // No implementation of major version 2 is offered, so the call must fail and leave the handle
    // null.
    version.Major = 2;
    EXPECT_EQ(MFX_ERR_UNSUPPORTED, MFXInit(MFX_IMPL_AUTO, &version, &other));
    EXPECT_EQ(nullptr, other);
}

TEST_F(MfxSession, QueryCorrectsOrRefuses)
{
    // Lambdas without captures convert to plain function pointers, which lets each row carry its
    // own change.
    struct Case { const char* what; void (*change)(mfxVideoParam&); mfxStatus expected; };
    // Refused rows have no acceptable correction, while the warning rows are adjusted in the
    // output. The width of 722 is even; what it breaks is the multiple of 16 asked of surface
    // widths, since 45 * 16 is 720.
    const Case cases[] = {
        {"valid", [](mfxVideoParam&) {}, MFX_ERR_NONE},
        {"other codec", [](mfxVideoParam& p) { p.mfx.CodecId = MFX_CODEC_MPEG2; }, MFX_ERR_UNSUPPORTED},
        {"odd width", [](mfxVideoParam& p) { p.mfx.FrameInfo.Width = 722; }, MFX_ERR_UNSUPPORTED},
        {"crop beyond", [](mfxVideoParam& p) { p.mfx.FrameInfo.CropW = 800; }, MFX_ERR_UNSUPPORTED},
        {"not NV12", [](mfxVideoParam& p) { p.mfx.FrameInfo.FourCC = MFX_FOURCC_YUY2; }, MFX_ERR_UNSUPPORTED},
        {"video memory", [](mfxVideoParam& p) { p.IOPattern = MFX_IOPATTERN_IN_VIDEO_MEMORY; }, MFX_ERR_UNSUPPORTED},
        {"target usage 9", [](mfxVideoParam& p) { p.mfx.TargetUsage = 9; }, MFX_WRN_INCOMPATIBLE_VIDEO_PARAM},
        {"ref distance 40", [](mfxVideoParam& p) { p.mfx.GopRefDist = 40; }, MFX_WRN_INCOMPATIBLE_VIDEO_PARAM},
        {"CBR peak above", [](mfxVideoParam& p) { p.mfx.MaxKbps = 2000; }, MFX_WRN_INCOMPATIBLE_VIDEO_PARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh parameters for each row keep one change from leaking into the next.
        mfxVideoParam in = AvcParams(720, 576);
        c.change(in);
        mfxVideoParam out = {};
        EXPECT_EQ(c.expected, MFXVideoENCODE_Query(session, &in, &out));
        // All three limits are checked for each corrected row, because correcting one field must
        // not push another out of range.
        if (c.expected == MFX_WRN_INCOMPATIBLE_VIDEO_PARAM) {
            EXPECT_LE(out.mfx.TargetUsage, 7);
            EXPECT_LE(out.mfx.GopRefDist, 16);
            EXPECT_EQ(out.mfx.TargetKbps, out.mfx.MaxKbps);
        }
    }
}

TEST_F(MfxSession, InitReportsCorrectedParametersAndBuffer)
{
    mfxVideoParam in = AvcParams(720, 576);
    in.mfx.GopPicSize = 6;
    in.mfx.GopRefDist = 3;
    ASSERT_EQ(MFX_ERR_NONE, MFXVideoENCODE_Init(session, &in));
    // A second Init without a Close between is refused, and the first encoder stays usable, as the
    // calls below show.
    EXPECT_EQ(MFX_ERR_UNDEFINED_BEHAVIOR, MFXVideoENCODE_Init(session, &in));
    mfxVideoParam out = {};
    ASSERT_EQ(MFX_ERR_NONE, MFXVideoENCODE_GetVideoParam(session, &out));
    EXPECT_EQ(6, out.mfx.GopPicSize);
    EXPECT_EQ(3, out.mfx.GopRefDist);
    EXPECT_EQ(1000, out.mfx.TargetKbps);
    // 1000 kilobits a second divided by 8 is 125 kilobytes.
    EXPECT_EQ(125, out.mfx.BufferSizeInKB); // one second of the rate
    EXPECT_EQ(MFX_ERR_NONE, MFXVideoENCODE_Close(session));
    // Closing twice is reported as an error, and so is asking a closed encoder for its parameters.
    EXPECT_EQ(MFX_ERR_NOT_INITIALIZED, MFXVideoENCODE_Close(session));
    EXPECT_EQ(MFX_ERR_NOT_INITIALIZED, MFXVideoENCODE_GetVideoParam(session, &out));

    // This follows the Close, so the error comes from the missing rate and not from an encoder
    // that is still open.
    mfxVideoParam noRate = AvcParams(720, 576);
    noRate.mfx.TargetKbps = 0;
    EXPECT_EQ(MFX_ERR_INVALID_VIDEO_PARAM, MFXVideoENCODE_Init(session, &noRate));
}

TEST_F(MfxSession, QueryIOSurfDescribesSystemMemoryFrames)
{
    mfxVideoParam p = AvcParams(352, 288);
    mfxFrameAllocRequest request = {};
    ASSERT_EQ(MFX_ERR_NONE, MFXVideoENCODE_QueryIOSurf(session, &p, &request));
    EXPECT_GE(request.NumFrameSuggested, request.NumFrameMin);
    EXPECT_GE(request.NumFrameMin, 1);
    EXPECT_TRUE(request.Type & MFX_MEMTYPE_SYSTEM_MEMORY);
    EXPECT_EQ(352, request.Info.Width);

    p.vpp.In = p.mfx.FrameInfo;
    p.vpp.Out = p.mfx.FrameInfo;
    // The resizer describes two pools: index 0 for its input and index 1 for its output.
    mfxFrameAllocRequest vpp[2] = {};
    ASSERT_EQ(MFX_ERR_NONE, MFXVideoVPP_QueryIOSurf(session, &p, vpp));
    EXPECT_TRUE(vpp[1].Type & MFX_MEMTYPE_FROM_VPPOUT);
}

TEST(SysMemFrameAllocator, AllocatesLocksAndFreesNv12Frames)
{
    SysMemFrameAllocator allocator;
    mfxFrameAllocRequest request = {};
    request.Info.FourCC = MFX_FOURCC_NV12;
    request.Info.Width = 720;
    request.Info.Height = 576;
    request.NumFrameMin = request.NumFrameSuggested = 3;
    request.Type = MFX_MEMTYPE_EXTERNAL_FRAME | MFX_MEMTYPE_SYSTEM_MEMORY | MFX_MEMTYPE_FROM_ENCODE;
    mfxFrameAllocResponse response = {};
    // Allocation before Init must fail; the same request succeeds right after it.
    EXPECT_EQ(MFX_ERR_NOT_INITIALIZED, allocator.Alloc(allocator.pthis, &request, &response));
    ASSERT_EQ(MFX_ERR_NONE, allocator.Init(nullptr));
    ASSERT_EQ(MFX_ERR_NONE, allocator.Alloc(allocator.pthis, &request, &response));
    ASSERT_EQ(3, response.NumFrameActual);
    mfxFrameData data[3] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(MFX_ERR_NONE, allocator.Lock(allocator.pthis, response.mids[i], &data[i]));
        // A width of 720 is rounded up to 23 * 32 = 736, and the chroma plane follows the 736 *
        // 576 luma bytes directly.
        EXPECT_EQ(736 * 576, data[i].UV - data[i].Y); // rows of 32-byte multiples
        EXPECT_EQ(736, data[i].Pitch);
        std::memset(data[i].Y, i, 720 * 576 * 3 / 2); // the whole frame is writable
    }
    // Frames of one request must not share memory.
    EXPECT_NE(data[0].Y, data[1].Y);
    EXPECT_EQ(MFX_ERR_NONE, allocator.Free(allocator.pthis, &response));
    // Free also clears the list of memory ids, so the response keeps no stale pointer.
    EXPECT_EQ(nullptr, response.mids);

    // The allocator is still initialised here, so the refusal is about the pixel format alone.
    request.Info.FourCC = MFX_FOURCC_P010;
    EXPECT_EQ(MFX_ERR_UNSUPPORTED, allocator.Alloc(allocator.pthis, &request, &response));
}
