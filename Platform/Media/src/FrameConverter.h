// Converts between decoded FFmpeg pictures and DirectShow-style layout buffers (libswscale).
#pragma once

#include <Media/MediaStatus.h>
#include <Media/PixelLayout.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace mcmedia {

// Plane pointers and strides of a layout buffer; RGB rows run bottom-up (negative stride).
struct LayoutPlanes {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    uint8_t* data[4] = {};
    int linesize[4] = {};
};
LayoutPlanes MapLayout(PixelLayout layout, int width, int height, uint8_t* base);

class FrameConverter {
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Decoded picture into a layout buffer of the same size.
    MediaStatus ToLayout(const AVFrame* src, PixelLayout layout, std::vector<uint8_t>& out);
    // Layout buffer into another layout of the same size.
    MediaStatus Convert(PixelLayout from, const uint8_t* data, size_t size, PixelLayout to, int w, int h,
                        std::vector<uint8_t>& out);
    // Layout buffer into an allocated picture (format, width and height already set on dst).
    MediaStatus FromLayout(const uint8_t* data, size_t size, PixelLayout layout, AVFrame* dst);

private:
    // An image with padded, aligned rows: libswscale's vector code reads and writes whole
    // blocks past the visible width, which a tightly laid out DirectShow buffer has no room for.
    struct PaddedImage {
        uint8_t* data[4] = {};
        int linesize[4] = {};
        int format = -1;
        int width = 0;
        int height = 0;
    };
    static MediaStatus Ensure(PaddedImage& image, AVPixelFormat format, int w, int h);
    static void Release(PaddedImage& image);
    // Copies a w x h picture into m_in and repeats its last column and row up to even sizes.
    MediaStatus Load(AVPixelFormat format, const uint8_t* const planes[4], const int linesize[4], int copyWidth,
                     int w, int h);
    // Converts m_in (or the given planes) into m_out at even sizes and copies w x h out.
    MediaStatus Run(const uint8_t* const planes[4], const int linesize[4], int w, int h, const LayoutPlanes& dst,
                    int copyWidth);

    MediaStatus Prepare(int w, int h, AVPixelFormat srcFormat, AVPixelFormat dstFormat,
                        int colorspace, bool fullRange, bool dstFullRange);

    SwsContext* m_ctx = nullptr;
    PaddedImage m_in;
    PaddedImage m_out;
    int m_width = 0;
    int m_height = 0;
    int m_srcFormat = -1;
    int m_dstFormat = -1;
    int m_colorspace = -1;
    bool m_fullRange = false;
    bool m_dstFullRange = false;
};

} // namespace mcmedia
