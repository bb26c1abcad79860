/*
 * Checks the encoder parameter helpers without an encoder: presets turned into bit rates, frame
 * rates turned into fractions and back, and the interpolating table. Each test works on local
 * values and compares the results with fixed numbers, so a change to the curve or the rounding
 * shows up here.
 */
#include <H264/MfxParams.h>

#include <gtest/gtest.h>

// In these rows preset 0 gives three quarters of preset 1, and preset 2 half, with fractions
// dropped: 3338 becomes 2503 and 1669.
TEST(MfxParams, PresetBitratesFollowTheCurve)
{
    struct Case { mfxU16 w, h; mfxU32 n, d; int preset; mfxU16 kbps; };
    const Case cases[] = {
        {720, 576, 25, 1, 1, 3338}, {720, 576, 25, 1, 0, 2503}, {720, 576, 25, 1, 2, 1669},
        {720, 576, 30, 1, 1, 4000}, {720, 576, 30, 1, 0, 3000}, {720, 576, 30, 1, 2, 2000},
        {1920, 1080, 30, 1, 1, 5009}, // beyond the last point
        {176, 144, 15, 1, 1, 95},     // below the first point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.n << " preset " << c.preset);
        mfxVideoParam p = {};
        p.mfx.CodecId = MFX_CODEC_AVC;
        p.mfx.GopPicSize = 99; // cleared by the preset
        p.mfx.FrameInfo.CropW = c.w;
        p.mfx.FrameInfo.CropH = c.h;
        p.mfx.FrameInfo.FrameRateExtN = c.n;
        p.mfx.FrameInfo.FrameRateExtD = c.d;
        ASSERT_EQ(MFX_ERR_NONE, ApplyEncoderPreset(&p, c.preset));
        EXPECT_EQ(c.kbps, p.mfx.TargetKbps);
        EXPECT_EQ(c.kbps, p.mfx.MaxKbps);
        EXPECT_EQ(0, p.mfx.GopPicSize);
        EXPECT_EQ(MFX_PROFILE_AVC_HIGH, p.mfx.CodecProfile);
    }
}

// The same structure goes through all the calls, so their order matters. An unknown preset is
// refused only after the parameters were cleared, and the last refusal still leaves a default
// width of 720 behind.
TEST(MfxParams, PresetRefusals)
{
    mfxVideoParam p = {};
    p.mfx.CodecId = MFX_CODEC_AVC;
    p.mfx.GopPicSize = 7;
    EXPECT_EQ(MFX_ERR_NONE, ApplyEncoderPreset(&p, 3));
    EXPECT_EQ(7, p.mfx.GopPicSize); // preset 3 leaves everything
    EXPECT_EQ(MFX_ERR_UNSUPPORTED, ApplyEncoderPreset(&p, 5));
    EXPECT_EQ(0, p.mfx.GopPicSize);
    p.mfx.CodecId = MFX_CODEC_MPEG2;
    EXPECT_EQ(MFX_ERR_UNSUPPORTED, ApplyEncoderPreset(&p, 1));
    p.mfx.CodecId = MFX_CODEC_AVC; // no frame rate: no bit rate
    EXPECT_EQ(MFX_ERR_UNSUPPORTED, ApplyEncoderPreset(&p, 1));
    EXPECT_EQ(720, p.mfx.FrameInfo.CropW);
}

// Rates near the NTSC ones map to exact fractions over 1001, and whole rates to a denominator of
// 1. Others are scaled by 10000 and not reduced, as 12.5 shows.
TEST(MfxParams, FrameRateFractions)
{
    struct Case { double rate; mfxU32 n, d; };
    const Case cases[] = {{25, 25, 1}, {29.97, 30000, 1001}, {23.976, 24000, 1001}, {12.5, 125000, 10000},
                          {59.94, 60000, 1001}, {30, 30, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        mfxU32 n = 0, d = 0;
        ASSERT_EQ(MFX_ERR_NONE, FrameRateToFraction(c.rate, &n, &d));
        EXPECT_EQ(c.n, n);
        EXPECT_EQ(c.d, d);
    }
    mfxU32 n;
    EXPECT_EQ(MFX_ERR_NULL_PTR, FrameRateToFraction(25, &n, nullptr));
    EXPECT_DOUBLE_EQ(0, FractionToFrameRate(0, 1));
    EXPECT_DOUBLE_EQ(29.97002997002997, FractionToFrameRate(30000, 1001));
}

// Outside the points the nearest segment's slope continues: from 20 to 40 it is 5 per unit, so 60
// gives 300 + 20 * 5 = 400.
TEST(MfxParams, PiecewiseLinearTable)
{
    PiecewiseLinearTable table;
    table.Add(10, 100);
    EXPECT_EQ(0, table.At(10)); // one point
    table.Add(20, 200);
    table.Add(20, 999); // same x ignored
    table.Add(40, 300);
    EXPECT_EQ(3, table.Count());
    EXPECT_DOUBLE_EQ(200, table.At(20));
    EXPECT_DOUBLE_EQ(150, table.At(15));
    EXPECT_DOUBLE_EQ(50, table.At(5));   // first segment extended
    EXPECT_DOUBLE_EQ(400, table.At(60)); // last segment extended
    // Fifty new x values on top of the three stored points make 53.
    for (int i = 0; i < 50; ++i)
        table.Add(100 + i, 1);
    EXPECT_EQ(53, table.Count());
}
