/*
 * Drives CMfxEncoder directly, without a filter graph, and checks what it delivers, what it
 * refuses and which samples it gives back. Each picture is a CountedSample wrapped by Surface and
 * passed to EncodeFrame; finished pictures come back through CountingNotifier. A call of
 * EncodeFrame with two null pointers drains, and is repeated until it stops returning
 * MFX_ERR_NONE. CloseLocked has to run before the reference counts are compared with 1.
 */
#include <H264/CMfxEncoder.h>

#include <DirectShow/BaseClasses/CMediaSample.h>
#include <DirectShow/DShow.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

const mfxU16 kWidth = 176;
const mfxU16 kHeight = 144;

// The counters are atomic so that Notify can run on another thread than the test that reads them.
class CountingNotifier : public INotifier
{
public:
    mfxStatus Notify(mfxBitstream* bs) override
    {
        // Counted before the answer is given, so a refused picture counts too.
        ++pictures;
        if (bs->FrameType & MFX_FRAMETYPE_IDR)
            ++idr;
        return answer;
    }
    std::atomic<int> pictures{0};
    std::atomic<int> idr{0};
    // Not atomic, so the tests change it only while the encoder is closed.
    mfxStatus answer = MFX_ERR_NONE;
};

// A sample that counts its references, as the input pin's samples do.
class CountedSample : public IMediaSample
{
public:
    explicit CountedSample(size_t bytes) : pixels(bytes, 100) {}
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Never deletes: the test's unique_ptr owns the sample, so the count can still be read after
    // the last release.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetPointer(BYTE** p) override { *p = pixels.data(); return S_OK; }
    STDMETHODIMP_(LONG) GetSize() override { return LONG(pixels.size()); }
    STDMETHODIMP GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
    STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    STDMETHODIMP IsSyncPoint() override { return S_OK; }
    STDMETHODIMP SetSyncPoint(BOOL) override { return S_OK; }
    STDMETHODIMP IsPreroll() override { return S_FALSE; }
    STDMETHODIMP SetPreroll(BOOL) override { return S_OK; }
    STDMETHODIMP_(LONG) GetActualDataLength() override { return LONG(pixels.size()); }
    STDMETHODIMP SetActualDataLength(LONG) override { return S_OK; }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** mt) override { *mt = nullptr; return S_FALSE; }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
    STDMETHODIMP SetDiscontinuity(BOOL) override { return S_OK; }
    STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }
    std::vector<BYTE> pixels;
    // Starts at 1 for the test itself; a sample the encoder has let go of is back at 1.
    std::atomic<ULONG> refs{1};
};

mfxVideoParam EncoderParams()
{
    mfxVideoParam p = {};
    p.mfx.CodecId = MFX_CODEC_AVC;
    p.mfx.TargetUsage = 7;
    p.mfx.RateControlMethod = MFX_RATECONTROL_CBR;
    p.mfx.TargetKbps = p.mfx.MaxKbps = 300;
    p.mfx.GopPicSize = 6;
    p.mfx.GopRefDist = 3;
    p.mfx.IdrInterval = 0;
    mfxFrameInfo& f = p.mfx.FrameInfo;
    f.FourCC = MFX_FOURCC_NV12;
    f.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    f.Width = kWidth;
    // 160 is 144 rounded up to a multiple of 32; the crop fields carry the visible height.
    f.Height = 160;
    f.CropW = kWidth;
    f.CropH = kHeight;
    f.FrameRateExtN = 25;
    f.FrameRateExtD = 1;
    f.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    return p;
}

// The surface only points into the sample's pixels, so the sample has to outlive it. In the NV12
// layout the interleaved chroma follows the luma, here at offset 176 * 144 = 25344.
mfxFrameSurface1* Surface(CountedSample& sample)
{
    auto* s = new mfxFrameSurface1();
    s->Info = EncoderParams().mfx.FrameInfo;
    s->Data.Y = sample.pixels.data();
    s->Data.UV = s->Data.Y + kWidth * kHeight;
    s->Data.Pitch = kWidth;
    return s;
}

} // namespace

TEST(CMfxEncoder, DrainingHandsOutEveryPictureFirst)
{
    for (const bool withVpp : {true, false}) {
        SCOPED_TRACE(withVpp ? "through the VPP" : "straight to the encoder");
        CMfxEncoder encoder;
        CountingNotifier notifier;
        mfxVideoParam params = EncoderParams();
        mfxVideoParam vpp = {};
        // Left zeroed, the VPP part describes no frames, which is the case without a VPP.
        if (withVpp)
            vpp.vpp.In = vpp.vpp.Out = params.mfx.FrameInfo;
        ASSERT_EQ(MFX_ERR_NONE, encoder.Open(&params, &vpp, &notifier));
        EXPECT_TRUE(encoder.IsInitialized());
        std::vector<std::unique_ptr<CountedSample>> samples;
        for (int i = 0; i < 20; ++i) {
            // Held by pointer so that a growing vector does not move samples the encoder may still
            // refer to.
            samples.push_back(std::make_unique<CountedSample>(kWidth * kHeight * 3 / 2));
            // MFX_ERR_MORE_DATA is no failure here: with B pictures the encoder has to see later
            // pictures before it can finish earlier ones.
            const mfxStatus status = encoder.EncodeFrame(samples.back().get(), Surface(*samples.back()));
            EXPECT_TRUE(status == MFX_ERR_NONE || status == MFX_ERR_MORE_DATA) << status;
        }
        mfxStatus status;
        while ((status = encoder.EncodeFrame(nullptr, nullptr)) == MFX_ERR_NONE) {
        }
        EXPECT_EQ(MFX_ERR_MORE_DATA, status);
        EXPECT_EQ(20, notifier.pictures.load()); // all delivered before the drain answered
        // With 20 pictures these are numbers 0, 6, 12 and 18.
        EXPECT_EQ(4, notifier.idr.load());       // every 6th picture
        EXPECT_EQ(0, encoder.CloseLocked());
        for (auto& sample : samples)
            EXPECT_EQ(1u, sample->refs.load()); // every held sample given back
    }
}

TEST(CMfxEncoder, ANotifierThatRefusesEndsTheThreadAndSubmissionsAbort)
{
    CMfxEncoder encoder;
    CountingNotifier notifier;
    notifier.answer = MFX_ERR_ABORTED;
    mfxVideoParam params = EncoderParams();
    // Without B pictures, no picture has to wait for a later one.
    params.mfx.GopRefDist = 1;
    mfxVideoParam vpp = {};
    ASSERT_EQ(MFX_ERR_NONE, encoder.Open(&params, &vpp, &notifier));
    std::vector<std::unique_ptr<CountedSample>> samples;
    mfxStatus status = MFX_ERR_NONE;
    // The refusal need not show up in the call that caused it, so pictures are submitted until
    // MFX_ERR_ABORTED appears, with 200 as the bound against an endless loop.
    for (int i = 0; i < 200 && status != MFX_ERR_ABORTED; ++i) {
        samples.push_back(std::make_unique<CountedSample>(kWidth * kHeight * 3 / 2));
        status = encoder.EncodeFrame(samples.back().get(), Surface(*samples.back()));
        // Draining after each picture pushes it out to the notifier. The drain's last status
        // replaces the submission's: MFX_ERR_MORE_DATA lets the outer loop go on, MFX_ERR_ABORTED
        // ends it.
        if (status == MFX_ERR_NONE || status == MFX_ERR_MORE_DATA)
            while ((status = encoder.EncodeFrame(nullptr, nullptr)) == MFX_ERR_NONE) {
            }
    }
    EXPECT_EQ(MFX_ERR_ABORTED, status);
    // The first refusal is final; no further picture reaches the notifier.
    EXPECT_EQ(1, notifier.pictures.load());
    encoder.CloseLocked();
    for (auto& sample : samples)
        EXPECT_EQ(1u, sample->refs.load());
    // The next Open starts afresh.
    notifier.answer = MFX_ERR_NONE;
    ASSERT_EQ(MFX_ERR_NONE, encoder.Open(&params, &vpp, &notifier));
    // An open encoder with nothing submitted answers that it needs data; a leftover abort would
    // show up here.
    EXPECT_EQ(MFX_ERR_MORE_DATA, encoder.EncodeFrame(nullptr, nullptr));
}

TEST(CMfxEncoder, RefusesWithoutParameters)
{
    CMfxEncoder encoder;
    CountingNotifier notifier;
    mfxVideoParam vpp = {};
    EXPECT_EQ(MFX_ERR_NULL_PTR, encoder.Open(nullptr, &vpp, &notifier));
    mfxVideoParam bad = EncoderParams();
    bad.mfx.CodecId = MFX_CODEC_MPEG2;
    // Errors are negative and warnings positive, so this accepts any error but no warning.
    EXPECT_LT(encoder.Open(&bad, &vpp, &notifier), MFX_ERR_NONE);
    EXPECT_FALSE(encoder.IsInitialized());
    // An encoder that is not open aborts, where an open and empty one asks for more data.
    EXPECT_EQ(MFX_ERR_ABORTED, encoder.EncodeFrame(nullptr, nullptr));
    EXPECT_EQ(MFX_ERR_NULL_PTR, encoder.GetVideoParam(nullptr));
}
