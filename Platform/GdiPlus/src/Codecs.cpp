/*
 * Keeps one fixed table of image codecs and serves three uses from it: filling the codec lists
 * that callers request, decoding bytes into a GpBitmap through QImageReader, and encoding an image
 * through QImageWriter. Listing takes two calls: the first reports count and byte size, the second
 * fills a buffer the caller allocated to fit. Listing is refused until GdiplusStartup has raised a
 * shared atomic counter, while decoding and encoding here don't consult it. Decoded pictures pass
 * through NewBitmap, which settles them into a pixel format that has a GDI+ equivalent.
 */
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <atomic>
#include <cstring>
#include <string>

#include "GpObjects.h"

namespace Gdiplus {
namespace {

// Encoder and decoder class ids.
DEFINE_GUID(CLSID_BmpCodec, 0x557cf400, 0x1a04, 0x11d3, 0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e);
DEFINE_GUID(CLSID_JpegCodec, 0x557cf401, 0x1a04, 0x11d3, 0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e);
DEFINE_GUID(CLSID_GifCodec, 0x557cf402, 0x1a04, 0x11d3, 0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e);
DEFINE_GUID(CLSID_IconCodec, 0x557cf407, 0x1a04, 0x11d3, 0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e);
DEFINE_GUID(CLSID_PngCodec, 0x557cf406, 0x1a04, 0x11d3, 0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e);

// One table row. The clsid pointer also serves as the row's identity: EncodeImage compares its
// address to recognise JPEG.
struct Codec {
  const GUID* clsid;
  const GUID* format;
  const wchar_t* name;
  const wchar_t* description;
  const wchar_t* extensions;
  const wchar_t* mime;
  // Must be spelled as Qt spells it, because it is compared with QImageReader::format() and passed
  // to QImageWriter.
  const char* qtFormat;
  // False hides the row from the encoder list and makes EncodeImage reject its class id; GIF and
  // ICO can therefore only be read.
  bool encoder;
  // Only reported to callers. DecodeImage leaves recognition to Qt and doesn't match these bytes.
  std::vector<BYTE> signature;
};

// Built on first use and constant afterwards, so the sizing pass and the filling pass see the same
// rows in the same order.
const std::vector<Codec>& Codecs() {
  static const std::vector<Codec> codecs = {
      {&CLSID_BmpCodec, &ImageFormatBMP, L"Built-in BMP Codec", L"BMP", L"*.BMP;*.DIB;*.RLE", L"image/bmp", "bmp",
       true, {'B', 'M'}},
      {&CLSID_JpegCodec, &ImageFormatJPEG, L"Built-in JPEG Codec", L"JPEG", L"*.JPG;*.JPEG;*.JPE;*.JFIF",
       L"image/jpeg", "jpeg", true, {0xFF, 0xD8}},
      {&CLSID_GifCodec, &ImageFormatGIF, L"Built-in GIF Codec", L"GIF", L"*.GIF", L"image/gif", "gif", false,
       {'G', 'I', 'F'}},
      {&CLSID_PngCodec, &ImageFormatPNG, L"Built-in PNG Codec", L"PNG", L"*.PNG", L"image/png", "png", true,
       {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
      {&CLSID_IconCodec, &ImageFormatIcon, L"Built-in ICO Codec", L"ICO", L"*.ICO", L"image/x-icon", "ico", false,
       {0, 0, 1, 0}},
  };
  return codecs;
}

// Counts the terminator, so "BMP" takes 4 characters: 8 bytes where wchar_t has 2 bytes, 16 where
// it has 4.
size_t TextBytes(const wchar_t* text) { return (std::wcslen(text) + 1) * sizeof(wchar_t); }

// Has to match what ListCodecs writes for a row: the struct, five strings, then the signature
// twice, as pattern and as mask. PNG's 8-byte signature thus adds 16 bytes. A string added there
// but not here would overrun the caller's buffer.
size_t CodecBytes(const Codec& c) {
  return sizeof(ImageCodecInfo) + TextBytes(c.name) + TextBytes(L"") + TextBytes(c.description) +
         TextBytes(c.extensions) + TextBytes(c.mime) + 2 * c.signature.size();
}

// Adds up the rows that ListCodecs will emit under the same filter: 3 for encoders (BMP, JPEG,
// PNG), 5 for decoders.
Status CodecsSize(bool encoders, UINT* count, UINT* size) {
  if (!count || !size) return InvalidParameter;
  if (!GdiplusStarted()) return GdiplusNotInitialized;
  *count = 0;
  size_t bytes = 0;
  for (const Codec& c : Codecs()) {
    if (encoders && !c.encoder) continue;
    ++*count;
    bytes += CodecBytes(c);
  }
  *size = static_cast<UINT>(bytes);
  return Ok;
}

// Fills one block: first the array of ImageCodecInfo, then the strings and signatures it points
// to. Those pointers lead into the caller's own buffer, so they die with it and don't survive a
// plain byte copy to another place.
Status ListCodecs(bool encoders, UINT count, UINT size, ImageCodecInfo* out) {
  if (!out) return InvalidParameter;
  UINT needCount, needSize;
  Status status = CodecsSize(encoders, &needCount, &needSize);
  if (status != Ok) return status;
  // The count must match exactly because it fixes where the string area begins; a larger size is
  // harmless.
  if (count != needCount || size < needSize) return GenericError;
  BYTE* extra = reinterpret_cast<BYTE*>(out + needCount);
  // Copies a string to the write position, moves that position past the terminator and returns
  // where the copy starts.
  auto put = [&extra](const wchar_t* text) {
    size_t n = TextBytes(text);
    std::memcpy(extra, text, n);
    const WCHAR* at = reinterpret_cast<const WCHAR*>(extra);
    extra += n;
    return at;
  };
  UINT i = 0;
  for (const Codec& c : Codecs()) {
    if (encoders && !c.encoder) continue;
    ImageCodecInfo& info = out[i++];
    std::memset(&info, 0, sizeof(info));
    info.Clsid = *c.clsid;
    info.FormatID = *c.format;
    info.CodecName = put(c.name);
    info.DllName = put(L"");
    info.FormatDescription = put(c.description);
    info.FilenameExtension = put(c.extensions);
    info.MimeType = put(c.mime);
    // Every row can decode, so only the encoder flag depends on the table.
    info.Flags = ImageCodecFlagsDecoder | ImageCodecFlagsSupportBitmap | ImageCodecFlagsBuiltin |
                 (c.encoder ? ImageCodecFlagsEncoder : 0);
    info.Version = 1;
    info.SigCount = 1;
    info.SigSize = static_cast<DWORD>(c.signature.size());
    info.SigPattern = extra;
    std::memcpy(extra, c.signature.data(), c.signature.size());
    extra += c.signature.size();
    // A mask as long as the pattern with all bits set, meaning that every signature bit counts in
    // a comparison.
    info.SigMask = extra;
    std::memset(extra, 0xFF, c.signature.size());
    extra += c.signature.size();
  }
  return Ok;
}

// Number of startups not yet matched by a shutdown.
std::atomic<int> startCount{0};
// Starts at 1 so that 0 can mean "no token" in GdiplusShutdown.
std::atomic<ULONG_PTR> nextToken{1};

}  // namespace

bool GdiplusStarted() { return startCount.load() > 0; }

// Keep in step with GpFormat, its inverse. The 24-bit format maps to BGR888, not RGB888, because
// GDI+ stores the blue byte first.
QImage::Format QtFormat(PixelFormat format) {
  switch (format) {
    case PixelFormat32bppARGB: return QImage::Format_ARGB32;
    case PixelFormat32bppPARGB: return QImage::Format_ARGB32_Premultiplied;
    case PixelFormat32bppRGB: return QImage::Format_RGB32;
    case PixelFormat24bppRGB: return QImage::Format_BGR888;
    case PixelFormat16bppRGB565: return QImage::Format_RGB16;
    case PixelFormat16bppRGB555: return QImage::Format_RGB555;
    default: return QImage::Format_Invalid;
  }
}

// PixelFormatUndefined tells NewBitmap that the picture must be converted first, as with a palette
// image.
PixelFormat GpFormat(QImage::Format format) {
  switch (format) {
    case QImage::Format_ARGB32: return PixelFormat32bppARGB;
    case QImage::Format_ARGB32_Premultiplied: return PixelFormat32bppPARGB;
    case QImage::Format_RGB32: return PixelFormat32bppRGB;
    case QImage::Format_BGR888: return PixelFormat24bppRGB;
    case QImage::Format_RGB16: return PixelFormat16bppRGB565;
    case QImage::Format_RGB555: return PixelFormat16bppRGB555;
    default: return PixelFormatUndefined;
  }
}

// Returns a bitmap the caller owns, or null if the picture is null or its conversion failed.
// Formats without a GDI+ equivalent become ARGB32 if they have alpha, otherwise RGB32.
GpBitmap* NewBitmap(QImage picture, const GUID& rawFormat) {
  if (GpFormat(picture.format()) == PixelFormatUndefined)
    picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (picture.isNull()) return nullptr;
  // QImage copies share pixels until one is written; detaching gives this bitmap a buffer of its
  // own.
  picture.detach();
  auto* bitmap = new GpBitmap;
  bitmap->format = GpFormat(picture.format());
  // Converts dots per metre to dots per inch: 3780 becomes about 96.01. Zero means the file gave
  // no resolution, and the bitmap's initial value stays. This must precede the move of the picture
  // below.
  if (picture.dotsPerMeterX() > 0) bitmap->dpiX = static_cast<REAL>(picture.dotsPerMeterX() * 0.0254);
  if (picture.dotsPerMeterY() > 0) bitmap->dpiY = static_cast<REAL>(picture.dotsPerMeterY() * 0.0254);
  bitmap->surface = std::make_shared<ImageSurface>(std::move(picture));
  bitmap->rawFormat = rawFormat;
  return bitmap;
}

// The bitmap pointer must not be null. It is left untouched when the data is not recognised or
// cannot be read.
Status DecodeImage(const QByteArray& bytes, GpBitmap** bitmap) {
  QByteArray data(bytes);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Pixels are delivered as stored, without applying an orientation recorded in the file.
  reader.setAutoTransform(false);
  // Qt inspects the content to name the format. A format Qt can read but the table lacks is still
  // refused, since there would be no raw format id to record.
  QByteArray kind = reader.format();
  const Codec* codec = nullptr;
  for (const Codec& c : Codecs())
    if (kind == c.qtFormat) codec = &c;
  if (!codec) return UnknownImageFormat;
  QImage picture = reader.read();
  if (picture.isNull()) return UnknownImageFormat;
  *bitmap = NewBitmap(std::move(picture), *codec->format);
  return *bitmap ? Ok : OutOfMemory;
}

// Checks all arguments before any byte is written to out.
Status EncodeImage(GpImage* image, const CLSID* encoder, const EncoderParameters* parameters, QByteArray* out) {
  if (!image || !encoder || !out) return InvalidParameter;
  const Codec* codec = nullptr;
  for (const Codec& c : Codecs())
    if (c.encoder && IsEqualGUID(*c.clsid, *encoder)) codec = &c;
  if (!codec) return FileNotFound;  // what GDI+ answers for an unknown encoder
  if (image->locked) return WrongState;
  // Negative means no quality was given, and Qt's default applies.
  int quality = -1;
  if (parameters) {
    for (UINT i = 0; i < parameters->Count; ++i) {
      const EncoderParameter& p = parameters->Parameter[i];
      // Quality must be a single long from 0 to 100, and is checked even for encoders that don't
      // use it. Other parameters are skipped, and if quality appears twice the last one wins.
      if (IsEqualGUID(p.Guid, EncoderQuality)) {
        if (p.Type != EncoderParameterValueTypeLong || p.NumberOfValues != 1 || !p.Value) return InvalidParameter;
        ULONG value = *static_cast<const ULONG*>(p.Value);
        if (value > 100) return InvalidParameter;
        if (codec->clsid == &CLSID_JpegCodec) quality = static_cast<int>(value);
      }
    }
  }
  QImage picture = image->surface->Picture();
  QBuffer buffer(out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, codec->qtFormat);
  if (quality >= 0) writer.setQuality(quality);
  // JPEG cannot store alpha, so the picture is reduced to opaque pixels before writing.
  if (codec->clsid == &CLSID_JpegCodec && picture.hasAlphaChannel())
    picture = picture.convertToFormat(QImage::Format_RGB32);
  if (!writer.write(picture)) return Win32Error;
  return Ok;
}

extern "C" {
// Nothing changes on failure. Each success hands out a new token and raises the count, so it needs
// its own GdiplusShutdown. Both hooks are returned as null.
Status WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion < 1 || input->GdiplusVersion > 3) return UnsupportedGdiplusVersion;
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  if (output) {
    output->NotificationHook = nullptr;
    output->NotificationUnhook = nullptr;
  }
  *token = nextToken++;
  ++startCount;
  return Ok;
}

VOID WINAPI GdiplusShutdown(ULONG_PTR token) {
  if (token == 0) return;
  int count = startCount.load();
  // A failed exchange reloads count, so the test is repeated with the current value and the
  // counter cannot drop below zero. With a count of 1 and two racing calls, one stores 0 and the
  // other reads 0 and stops.
  while (count > 0 && !startCount.compare_exchange_weak(count, count - 1)) {
  }
}
}

namespace DllExports {
extern "C" {
Status WINAPI GdipGetImageEncodersSize(UINT* count, UINT* size) { return CodecsSize(true, count, size); }
Status WINAPI GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders) {
  return ListCodecs(true, count, size, encoders);
}
Status WINAPI GdipGetImageDecodersSize(UINT* count, UINT* size) { return CodecsSize(false, count, size); }
Status WINAPI GdipGetImageDecoders(UINT count, UINT size, ImageCodecInfo* decoders) {
  return ListCodecs(false, count, size, decoders);
}
}
}  // namespace DllExports

Status GetImageEncodersSize(UINT* count, UINT* size) { return GdipGetImageEncodersSize(count, size); }
Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders) {
  return GdipGetImageEncoders(count, size, encoders);
}
Status GetImageDecodersSize(UINT* count, UINT* size) { return GdipGetImageDecodersSize(count, size); }
Status GetImageDecoders(UINT count, UINT size, ImageCodecInfo* decoders) {
  return GdipGetImageDecoders(count, size, decoders);
}

}  // namespace Gdiplus
