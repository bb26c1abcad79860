#include "FrameConverter.h"

#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace mcmedia {

namespace {

bool IsJpegRange(AVPixelFormat f)
{
    return f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P ||
           f == AV_PIX_FMT_YUVJ440P || f == AV_PIX_FMT_YUVJ411P;
}

// The full-range YUVJ formats as their plain twins; the range travels separately.
AVPixelFormat PlainFormat(AVPixelFormat f)
{
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return f;
    }
}

bool IsRgb(AVPixelFormat f)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

} // namespace

LayoutPlanes MapLayout(PixelLayout layout, int width, int height, uint8_t* base)
{
    LayoutPlanes p;
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    const size_t luma = size_t(width) * size_t(height);
    const size_t chroma = size_t(cw) * size_t(ch);
    const int stride = int(PixelLayoutStride(layout, width));
    switch (layout) {
    case PixelLayout::RGB32:
    case PixelLayout::RGB24:
        p.format = layout == PixelLayout::RGB32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
        // Bottom-up: the top row of the picture is the last row of the buffer.
        p.data[0] = base + size_t(stride) * size_t(height - 1);
        p.linesize[0] = -stride;
        break;
    case PixelLayout::I420:
    case PixelLayout::YV12: {
        p.format = AV_PIX_FMT_YUV420P;
        uint8_t* first = base + luma;
        uint8_t* second = first + chroma;
        p.data[0] = base;
        p.data[1] = layout == PixelLayout::I420 ? first : second;
        p.data[2] = layout == PixelLayout::I420 ? second : first;
        p.linesize[0] = width;
        p.linesize[1] = p.linesize[2] = cw;
        break;
    }
    case PixelLayout::NV12:
        p.format = AV_PIX_FMT_NV12;
        p.data[0] = base;
        p.data[1] = base + luma;
        p.linesize[0] = width;
        p.linesize[1] = cw * 2;
        break;
    case PixelLayout::YUY2:
        p.format = AV_PIX_FMT_YUYV422;
        p.data[0] = base;
        p.linesize[0] = stride;
        break;
    }
    return p;
}

FrameConverter::~FrameConverter()
{
    sws_freeContext(m_ctx);
}

MediaStatus FrameConverter::Prepare(int w, int h, AVPixelFormat srcFormat, AVPixelFormat dstFormat,
                                    int colorspace, bool fullRange, bool dstFullRange)
{
    if (m_ctx && m_width == w && m_height == h && m_srcFormat == srcFormat &&
        m_dstFormat == dstFormat && m_colorspace == colorspace && m_fullRange == fullRange &&
        m_dstFullRange == dstFullRange)
        return MediaStatus::Ok();
    sws_freeContext(m_ctx);
    m_ctx = sws_getContext(w, h, srcFormat, w, h, dstFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_ctx)
        return MediaStatus(MediaErrc::Unsupported,
                           std::string("no picture conversion from ") +
                               (av_get_pix_fmt_name(srcFormat) ? av_get_pix_fmt_name(srcFormat) : "?") +
                               " to " + av_get_pix_fmt_name(dstFormat));
    // Use the picture's own matrix and range, as FFmpeg's scale filter does.
    const int* table = sws_getCoefficients(colorspace);
    sws_setColorspaceDetails(m_ctx, table, fullRange ? 1 : 0, table, dstFullRange ? 1 : 0, 0, 1 << 16,
                             1 << 16);
    m_width = w;
    m_height = h;
    m_srcFormat = srcFormat;
    m_dstFormat = dstFormat;
    m_colorspace = colorspace;
    m_fullRange = fullRange;
    m_dstFullRange = dstFullRange;
    return MediaStatus::Ok();
}

MediaStatus FrameConverter::ToLayout(const AVFrame* src, PixelLayout layout, std::vector<uint8_t>& out)
{
    if (!src || src->width <= 0 || src->height <= 0)
        return MediaStatus(MediaErrc::InvalidArgument, "empty picture");
    out.assign(PixelLayoutImageSize(layout, src->width, src->height), 0);
    LayoutPlanes dst = MapLayout(layout, src->width, src->height, out.data());
    AVPixelFormat srcFormat = AVPixelFormat(src->format);
    const bool srcFull = src->color_range == AVCOL_RANGE_JPEG || IsJpegRange(srcFormat) || IsRgb(srcFormat);
    srcFormat = PlainFormat(srcFormat);
    const bool dstFull = IsRgb(dst.format);
    MediaStatus st = Prepare(src->width, src->height, srcFormat, dst.format, src->colorspace, srcFull, dstFull);
    if (!st)
        return st;
    sws_scale(m_ctx, src->data, src->linesize, 0, src->height, dst.data, dst.linesize);
    return MediaStatus::Ok();
}

MediaStatus FrameConverter::FromLayout(const uint8_t* data, size_t size, PixelLayout layout, AVFrame* dst)
{
    if (!data || !dst || dst->width <= 0 || dst->height <= 0)
        return MediaStatus(MediaErrc::InvalidArgument, "empty picture");
    if (size < PixelLayoutImageSize(layout, dst->width, dst->height))
        return MediaStatus(MediaErrc::InvalidArgument, "picture buffer smaller than its layout");
    LayoutPlanes src = MapLayout(layout, dst->width, dst->height, const_cast<uint8_t*>(data));
    const bool srcFull = IsRgb(src.format);
    const bool dstFull = IsJpegRange(AVPixelFormat(dst->format)) || dst->color_range == AVCOL_RANGE_JPEG ||
                         IsRgb(AVPixelFormat(dst->format));
    const AVPixelFormat dstFormat = PlainFormat(AVPixelFormat(dst->format));
    MediaStatus st = Prepare(dst->width, dst->height, src.format, dstFormat, AVCOL_SPC_UNSPECIFIED, srcFull, dstFull);
    if (!st)
        return st;
    const uint8_t* const planes[4] = {src.data[0], src.data[1], src.data[2], src.data[3]};
    sws_scale(m_ctx, planes, src.linesize, 0, dst->height, dst->data, dst->linesize);
    return MediaStatus::Ok();
}

} // namespace mcmedia
