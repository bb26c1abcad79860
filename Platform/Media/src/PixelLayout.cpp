/*
 * Gives the byte arithmetic of the pixel layouts (bits per pixel, row length, picture size), their
 * FOURCC codes and the message for an oversized picture.
 */
#include <Media/PixelLayout.h>

namespace mcmedia {

namespace {
// Rounds up, so an odd side keeps its last chroma sample: 33 gives 17.
size_t Half(int v) { return size_t((v + 1) / 2); }
} // namespace

uint32_t PixelLayoutFourcc(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::RGB32:
    case PixelLayout::RGB24: return 0;
    case PixelLayout::I420: return MakeFourcc('I', '4', '2', '0');
    case PixelLayout::YV12: return MakeFourcc('Y', 'V', '1', '2');
    case PixelLayout::NV12: return MakeFourcc('N', 'V', '1', '2');
    case PixelLayout::YUY2: return MakeFourcc('Y', 'U', 'Y', '2');
    }
    return 0;
}

int PixelLayoutBits(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::RGB32: return 32;
    case PixelLayout::RGB24: return 24;
    case PixelLayout::YUY2: return 16;
    default: return 12;
    }
}

size_t PixelLayoutStride(PixelLayout layout, int width)
{
    switch (layout) {
    case PixelLayout::RGB32: return size_t(width) * 4;
    // Rows end on a 4-byte boundary: 33 pixels need 99 bytes and take 100.
    case PixelLayout::RGB24: return (size_t(width) * 3 + 3) & ~size_t(3);
    // Two pixels share 4 bytes, so 33 pixels take 17 pairs, 68 bytes.
    case PixelLayout::YUY2: return Half(width) * 4;
    default: return size_t(width);
    }
}

size_t PixelLayoutImageSize(PixelLayout layout, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    switch (layout) {
    case PixelLayout::RGB32:
    case PixelLayout::RGB24:
    case PixelLayout::YUY2: return PixelLayoutStride(layout, width) * size_t(height);
    // Full-size luma plus two halved chroma planes: 33x10 gives 330 + 2 * 17 * 5 = 500.
    default: return size_t(width) * size_t(height) + 2 * Half(width) * Half(height);
    }
}

std::string PictureTooLargeText(int64_t width, int64_t height)
{
    return "the picture of " + std::to_string(width) + "x" + std::to_string(height) + " is larger than " +
           std::to_string(kMaxPictureSide) + "x" + std::to_string(kMaxPictureSide);
}

} // namespace mcmedia
