#include <Media/PictureConverter.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace mcmedia;

namespace {

// Bottom-up RGB32 with smooth colour ramps (chroma subsampling keeps them).
std::vector<uint8_t> Ramp(int w, int h)
{
    std::vector<uint8_t> pic(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pic[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(40 + x * 2);
            p[1] = uint8_t(60 + y * 3);
            p[2] = uint8_t(200 - x - y);
            p[3] = 255;
        }
    return pic;
}

} // namespace

TEST(PictureConverter, RoundTripsThroughEveryLayout)
{
    // Odd sizes too: tight DirectShow rows leave the converter no slack past the width.
    for (const auto& [w, h] : {std::pair<int, int>{64, 40}, {33, 21}, {7, 3}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::vector<uint8_t> rgb = Ramp(w, h);
    PictureConverter conv;
    for (PixelLayout layout : {PixelLayout::RGB24, PixelLayout::I420, PixelLayout::YV12, PixelLayout::NV12,
                               PixelLayout::YUY2}) {
        std::vector<uint8_t> mid, back;
        ASSERT_TRUE(conv.Convert(PixelLayout::RGB32, rgb.data(), rgb.size(), layout, w, h, mid));
        ASSERT_EQ(mid.size(), PixelLayoutImageSize(layout, w, h));
        ASSERT_TRUE(conv.Convert(layout, mid.data(), mid.size(), PixelLayout::RGB32, w, h, back));
        ASSERT_EQ(back.size(), rgb.size());
        int worst = 0;
        for (size_t i = 0; i < rgb.size(); ++i)
            if (i % 4 != 3)
                worst = std::max(worst, std::abs(int(rgb[i]) - int(back[i])));
        EXPECT_LE(worst, layout == PixelLayout::RGB24 ? 0 : 6) << "layout " << int(layout);
    }
    }
}

TEST(PictureConverter, LaysOutPlanesAsDirectShowDoes)
{
    const int w = 4, h = 2;
    const std::vector<uint8_t> rgb = Ramp(w, h);
    PictureConverter conv;
    std::vector<uint8_t> i420, yv12, nv12, rgb24;
    ASSERT_TRUE(conv.Convert(PixelLayout::RGB32, rgb.data(), rgb.size(), PixelLayout::I420, w, h, i420));
    ASSERT_TRUE(conv.Convert(PixelLayout::RGB32, rgb.data(), rgb.size(), PixelLayout::YV12, w, h, yv12));
    ASSERT_TRUE(conv.Convert(PixelLayout::RGB32, rgb.data(), rgb.size(), PixelLayout::NV12, w, h, nv12));
    // Y then U then V; YV12 swaps the chroma planes; NV12 interleaves them.
    ASSERT_EQ(i420.size(), 12u);
    EXPECT_TRUE(std::equal(i420.begin(), i420.begin() + 8, yv12.begin()));
    EXPECT_EQ(i420[8], yv12[10]);
    EXPECT_EQ(i420[10], yv12[8]);
    EXPECT_EQ(nv12[8], i420[8]);
    EXPECT_EQ(nv12[9], i420[10]);
    // Bottom-up RGB: the first stored row is the bottom of the picture, so Y's second row.
    std::vector<uint8_t> back;
    ASSERT_TRUE(conv.Convert(PixelLayout::I420, i420.data(), i420.size(), PixelLayout::RGB32, w, h, back));
    EXPECT_NEAR(back[2], rgb[2], 8);
    ASSERT_TRUE(conv.Convert(PixelLayout::RGB32, rgb.data(), rgb.size(), PixelLayout::RGB24, 3, 2, rgb24));
    EXPECT_EQ(rgb24.size(), 24u);  // 9-byte rows padded to 12

    std::vector<uint8_t> out;
    EXPECT_EQ(conv.Convert(PixelLayout::RGB32, rgb.data(), 10, PixelLayout::I420, w, h, out).code(),
              MediaErrc::InvalidArgument);
}
