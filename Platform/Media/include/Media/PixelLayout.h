// Picture layouts the reader delivers and the compressors take, laid out as DirectShow buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mcmedia {

enum class PixelLayout {
    RGB32,  // BGRA bytes, rows bottom row first (a DIB)
    RGB24,  // BGR bytes, rows bottom row first, each row padded to 4 bytes
    I420,   // Y plane, then U, then V (chroma halved both ways)
    YV12,   // Y plane, then V, then U
    NV12,   // Y plane, then interleaved U/V
    YUY2    // packed Y0 U Y1 V
};

// Four-character code of a layout as DirectShow subtypes and BITMAPINFOHEADER use it (0 for RGB).
uint32_t PixelLayoutFourcc(PixelLayout layout);
// Bits per pixel of the layout (biBitCount).
int PixelLayoutBits(PixelLayout layout);
// Bytes of one picture in the layout.
size_t PixelLayoutImageSize(PixelLayout layout, int width, int height);
// Bytes of one row of the first plane.
size_t PixelLayoutStride(PixelLayout layout, int width);

// The largest picture side read from a file: the largest output the system makes. A header asking for
// more is refused before anything is allocated for it.
constexpr int kMaxPictureSide = 16384;
constexpr bool PictureSizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

// "the picture of WxH is larger than 16384x16384".
std::string PictureTooLargeText(int64_t width, int64_t height);

constexpr uint32_t MakeFourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

} // namespace mcmedia
