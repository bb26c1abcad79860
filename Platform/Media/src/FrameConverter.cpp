/*
 * Converts pictures between FFmpeg frames and layout buffers of the same size; the colour format
 * and range change, the dimensions don't. MapLayout() describes a buffer as plane pointers,
 * Prepare() sets up the libswscale context, Load() copies a source into the padded m_in, and Run()
 * converts into the padded m_out and copies the visible part out. Conversion works on sizes
 * rounded up to even, so Prepare() must have run with the same rounded size and formats before
 * Run(). The context and both images are reused between calls, so one object can do only one
 * conversion at a time.
 */
#include "FrameConverter.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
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
    // The descriptor is null for an unknown format, which then counts as not RGB. Callers treat
    // RGB as full range.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

} // namespace

LayoutPlanes MapLayout(PixelLayout layout, int width, int height, uint8_t* base)
{
    // Only pointers are worked out here, so the buffer must already hold the whole layout and both
    // sizes must be positive. Planes a layout lacks stay null.
    LayoutPlanes p;
    // Chroma sizes round up so that an odd last column or row keeps its colour: 5 x 3 pixels have
    // 3 x 2 chroma samples.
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
        // The negative stride walks back up the buffer: with 4 rows of 12 bytes, the top row
        // starts at base + 36 and the next one at base + 24.
        p.linesize[0] = -stride;
        break;
    case PixelLayout::I420:
    case PixelLayout::YV12: {
        p.format = AV_PIX_FMT_YUV420P;
        uint8_t* first = base + luma;
        uint8_t* second = first + chroma;
        p.data[0] = base;
        // FFmpeg expects U in plane 1 and V in plane 2. I420 stores them in that order, YV12
        // stores V first, so only the pointers are swapped.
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
        // U and V bytes alternate in one plane: a width of 5 gives 3 pairs, thus 6 bytes a row
        // beside 5 for luma.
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
    Release(m_in);
    Release(m_out);
}

void FrameConverter::Release(PaddedImage& image)
{
    // av_image_alloc puts all planes into one block that starts at data[0], so this frees them
    // all. The reset makes the next Ensure() allocate again.
    av_freep(&image.data[0]);
    image = PaddedImage();
}

MediaStatus FrameConverter::Ensure(PaddedImage& image, AVPixelFormat format, int w, int h)
{
    if (image.data[0] && image.format == format && image.width == w && image.height == h)
        return MediaStatus::Ok();
    Release(image);
    // Rows rounded up to 64 pixels plus spare rows below cover the converter's block writes.
    const int paddedWidth = (w + 63) & ~63;
    // A width of 100 becomes 128 here. Format and size are recorded only after success, so a
    // failed allocation is tried again on the next call.
    const int ret = av_image_alloc(image.data, image.linesize, paddedWidth, h + 2, format, 64);
    if (ret < 0)
        return MediaStatus::FromAv(MediaErrc::Codec, "no picture buffer", ret);
    image.format = format;
    image.width = w;
    image.height = h;
    return MediaStatus::Ok();
}

MediaStatus FrameConverter::Prepare(int w, int h, AVPixelFormat srcFormat, AVPixelFormat dstFormat,
                                    int colorspace, bool fullRange, bool dstFullRange)
{
    // Each parameter that shapes the context is compared; a new one has to be added here and to
    // the assignments at the end, or a stale context would be reused.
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

namespace {

int Even(int v) { return (v + 1) & ~1; }

// Bytes per pixel in a plane of the format, 0 when its pixels aren't whole bytes.
int PlaneStep(const AVPixFmtDescriptor* d, int plane)
{
    // The first component found decides: 3 bytes for BGR24, 2 for the U/V pairs of NV12, and 2 for
    // YUYV422, where luma is every other byte. A plane without components gives 0.
    for (int c = 0; c < d->nb_components; ++c)
        if (d->comp[c].plane == plane)
            return d->comp[c].step;
    return 0;
}

// Stored row width of a layout: YUY2 keeps whole pixel pairs.
int CopyWidth(PixelLayout layout, int w) { return layout == PixelLayout::YUY2 ? Even(w) : w; }

} // namespace

MediaStatus FrameConverter::Load(AVPixelFormat format, const uint8_t* const planes[4], const int linesize[4],
                                 int copyWidth, int w, int h)
{
    const int W = Even(w), H = Even(h);
    MediaStatus st = Ensure(m_in, format, W, H);
    if (!st)
        return st;
    const uint8_t* src[4] = {planes[0], planes[1], planes[2], planes[3]};
    // Rows are copied from the top of the picture down, so a bottom-up source with a negative
    // stride ends up top-down in m_in.
    av_image_copy(m_in.data, m_in.linesize, src, linesize, format, copyWidth, h);
    if (W == w && H == h)
        return MediaStatus::Ok();
    // Odd sizes: the converter works on pixel pairs, so the missing half of the last pair
    // repeats the edge instead of reading whatever lies beyond it.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    const bool rgb = (d->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    for (int p = 0; p < 4 && m_in.data[p]; ++p) {
        const int step = PlaneStep(d, p);
        if (!step)
            continue;
        const int sw = p > 0 && !rgb ? d->log2_chroma_w : 0;
        const int sh = p > 0 && !rgb ? d->log2_chroma_h : 0;
        // Negating around the shift rounds up: 5 pixels at shift 1 give -(-5 >> 1) = 3. For a
        // 5-wide I420 picture luma grows from 5 to 6, while chroma has 3 samples either way and
        // needs no extra column.
        const int pw = -((-copyWidth) >> sw), PW = -((-W) >> sw);
        const int ph = -((-h) >> sh), PH = -((-H) >> sh);
        uint8_t* base = m_in.data[p];
        const int ls = m_in.linesize[p];
        if (PW > pw)
            for (int r = 0; r < ph; ++r)
                for (int x = pw; x < PW; ++x)
                    std::memcpy(base + r * ls + x * step, base + r * ls + (pw - 1) * step, size_t(step));
        // Rows come after columns so that the repeated row already includes the repeated last
        // pixel, which fills the corner too.
        for (int r = ph; r < PH; ++r)
            std::memcpy(base + r * ls, base + (ph - 1) * ls, size_t(PW) * size_t(step));
    }
    return MediaStatus::Ok();
}

MediaStatus FrameConverter::Run(const uint8_t* const planes[4], const int linesize[4], int w, int h,
                                const LayoutPlanes& dst, int copyWidth)
{
    MediaStatus st = Ensure(m_out, dst.format, Even(w), Even(h));
    if (!st)
        return st;
    // Reads the full even height, so the planes passed in must cover the rounded-up size, not just
    // w x h.
    sws_scale(m_ctx, planes, linesize, 0, Even(h), m_out.data, m_out.linesize);
    uint8_t* out[4] = {dst.data[0], dst.data[1], dst.data[2], dst.data[3]};
    int outLinesize[4] = {dst.linesize[0], dst.linesize[1], dst.linesize[2], dst.linesize[3]};
    // Only the visible part leaves m_out. An RGB layout's negative stride turns the rows bottom-up
    // again.
    av_image_copy(out, outLinesize, const_cast<const uint8_t**>(m_out.data), m_out.linesize, dst.format,
                  copyWidth, h);
    return MediaStatus::Ok();
}

MediaStatus FrameConverter::ToLayout(const AVFrame* src, PixelLayout layout, std::vector<uint8_t>& out)
{
    if (!src || src->width <= 0 || src->height <= 0)
        return MediaStatus(MediaErrc::InvalidArgument, "empty picture");
    const int w = src->width, h = src->height;
    // Zero filling gives bytes that no row copy reaches, such as row padding, a defined value.
    out.assign(PixelLayoutImageSize(layout, w, h), 0);
    LayoutPlanes dst = MapLayout(layout, w, h, out.data());
    AVPixelFormat srcFormat = AVPixelFormat(src->format);
    // Must be read before PlainFormat() below, which drops the range that a YUVJ format implies.
    const bool srcFull = src->color_range == AVCOL_RANGE_JPEG || IsJpegRange(srcFormat) || IsRgb(srcFormat);
    srcFormat = PlainFormat(srcFormat);
    MediaStatus st = Prepare(Even(w), Even(h), srcFormat, dst.format, src->colorspace, srcFull, IsRgb(dst.format));
    if (!st)
        return st;
    const uint8_t* planes[4] = {src->data[0], src->data[1], src->data[2], src->data[3]};
    const int* linesize = src->linesize;
    // True when either side is odd. Even-sized pictures are converted straight from the frame
    // without the copy into m_in.
    if ((w | h) & 1) {
        // Decoded pictures are padded, but only an edge copy makes the odd half-pair defined.
        if (!(st = Load(srcFormat, planes, src->linesize, w, w, h)))
            return st;
        for (int p = 0; p < 4; ++p)
            planes[p] = m_in.data[p];
        linesize = m_in.linesize;
    }
    return Run(planes, linesize, w, h, dst, CopyWidth(layout, w));
}

MediaStatus FrameConverter::FromLayout(const uint8_t* data, size_t size, PixelLayout layout, AVFrame* dst)
{
    if (!data || !dst || dst->width <= 0 || dst->height <= 0)
        return MediaStatus(MediaErrc::InvalidArgument, "empty picture");
    const int w = dst->width, h = dst->height;
    if (size < PixelLayoutImageSize(layout, w, h))
        return MediaStatus(MediaErrc::InvalidArgument, "picture buffer smaller than its layout");
    LayoutPlanes src = MapLayout(layout, w, h, const_cast<uint8_t*>(data));
    const bool dstFull = IsJpegRange(AVPixelFormat(dst->format)) || dst->color_range == AVCOL_RANGE_JPEG ||
                         IsRgb(AVPixelFormat(dst->format));
    const AVPixelFormat dstFormat = PlainFormat(AVPixelFormat(dst->format));
    // A layout buffer carries no colour information: RGB counts as full range, YUV as limited
    // range, and the matrix is left unspecified.
    MediaStatus st = Prepare(Even(w), Even(h), src.format, dstFormat, AVCOL_SPC_UNSPECIFIED, IsRgb(src.format), dstFull);
    if (st)
        st = Load(src.format, src.data, src.linesize, CopyWidth(layout, w), w, h);
    if (!st)
        return st;
    if ((w | h) & 1) {
        // The encoder's picture holds exactly w x h: convert aside and copy in.
        LayoutPlanes out;
        out.format = dstFormat;
        for (int p = 0; p < 4; ++p) {
            out.data[p] = dst->data[p];
            out.linesize[p] = dst->linesize[p];
        }
        return Run(m_in.data, m_in.linesize, w, h, out, w);
    }
    // Both sides are even here, so the result can go straight into the frame, whose buffers must
    // already be allocated.
    sws_scale(m_ctx, m_in.data, m_in.linesize, 0, h, dst->data, dst->linesize);
    return MediaStatus::Ok();
}

MediaStatus FrameConverter::Convert(PixelLayout from, const uint8_t* data, size_t size, PixelLayout to, int w, int h,
                                    std::vector<uint8_t>& out)
{
    if (!data || w <= 0 || h <= 0)
        return MediaStatus(MediaErrc::InvalidArgument, "empty picture");
    if (size < PixelLayoutImageSize(from, w, h))
        return MediaStatus(MediaErrc::InvalidArgument, "picture buffer smaller than its layout");
    // The old contents of out go away before data is read, so data must not point into out.
    out.assign(PixelLayoutImageSize(to, w, h), 0);
    LayoutPlanes src = MapLayout(from, w, h, const_cast<uint8_t*>(data));
    LayoutPlanes dst = MapLayout(to, w, h, out.data());
    MediaStatus st = Prepare(Even(w), Even(h), src.format, dst.format, AVCOL_SPC_UNSPECIFIED, IsRgb(src.format),
                             IsRgb(dst.format));
    if (st)
        st = Load(src.format, src.data, src.linesize, CopyWidth(from, w), w, h);
    if (!st)
        return st;
    return Run(m_in.data, m_in.linesize, w, h, dst, CopyWidth(to, w));
}

} // namespace mcmedia
