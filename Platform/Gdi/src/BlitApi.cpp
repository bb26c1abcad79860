/*
 * Copies pictures from a DC or a DIB onto a DC, with scaling, mirroring, raster operations and
 * transparency. The DC blits first take the source pixels with SourcePart and only then open a
 * DcPainter on the destination, so a blit within one bitmap reads the pixels as they were before
 * drawing. BitBlt, StretchBlt and StretchDIBits meet in Stretch, which applies the raster
 * operation; AlphaBlend and TransparentBlt prepare an image with alpha and draw it themselves.
 */
#include <Gdi/WinGdi.h>

#include "BitmapObject.h"
#include "DcPainter.h"

namespace {
// The source pixels of a blit, top-down, in the source DC's logical rectangle.
QImage SourcePart(HDC source, int sx, int sy, int width, int height) {
  auto dc = FindDc(source);
  if (!dc) return QImage();
  auto target = dc->Target();
  if (!target) return QImage();
  // Adds the DC's offset and origin to turn logical coordinates into surface coordinates, which is
  // what Picture expects.
  QRect r(QPoint(sx, sy) + dc->Offset() + dc->origin, QSize(width, height));
  return target->Picture(r);
}

// Maps the codes that combine source and destination to Qt's composition modes. For other codes it
// returns false and leaves mode unset, so callers must check the result first.
bool RopMode(DWORD rop, QPainter::CompositionMode* mode) {
  switch (rop) {
    case SRCCOPY: *mode = QPainter::CompositionMode_Source; return true;
    case SRCPAINT: *mode = QPainter::RasterOp_SourceOrDestination; return true;
    case SRCAND: *mode = QPainter::RasterOp_SourceAndDestination; return true;
    case SRCINVERT: *mode = QPainter::RasterOp_SourceXorDestination; return true;
    case NOTSRCCOPY: *mode = QPainter::RasterOp_NotSource; return true;
    case SRCERASE: *mode = QPainter::RasterOp_SourceAndNotDestination; return true;
    case MERGEPAINT: *mode = QPainter::RasterOp_NotSourceOrDestination; return true;
    default: return false;
  }
}

bool Sourceless(DWORD rop) {
  return rop == PATCOPY || rop == PATINVERT || rop == DSTINVERT || rop == BLACKNESS || rop == WHITENESS;
}

// Negative sizes mirror the picture along that axis.
QImage Oriented(QImage part, int width, int height, int swidth, int sheight) {
  // An axis is mirrored when exactly one of its two sizes is negative: width -10 with swidth 10
  // flips, while two negative widths cancel out.
  bool flipX = (width < 0) != (swidth < 0);
  bool flipY = (height < 0) != (sheight < 0);
  return flipX || flipY ? part.mirrored(flipX, flipY) : part;
}

// Gives the rectangle a signed size covers, with the start pixel included: x = 10 and w = -4 cover
// pixels 7 to 10, so the left edge is 10 - 4 + 1 = 7.
QRect Span(int x, int y, int w, int h) {
  return QRect(w < 0 ? x + w + 1 : x, h < 0 ? y + h + 1 : y, std::abs(w), std::abs(h));
}

// Expects the part to be mirrored already, as Span drops the signs of the target size. The raster
// operation is checked before the painter opens, so an unknown code fails without touching the
// destination.
BOOL Stretch(HDC dest, int x, int y, int width, int height, const QImage& part, DWORD rop) {
  QPainter::CompositionMode mode;
  if (!RopMode(rop, &mode)) return FALSE;
  DcPainter d(dest);
  if (!d.Ok()) return FALSE;
  QPainter& p = d.Painter();
  p.setCompositionMode(mode);
  p.setRenderHint(QPainter::SmoothPixmapTransform, d.Dc().state.stretchMode == HALFTONE);
  // RGB32 makes the source opaque, so a leftover alpha channel cannot influence the raster
  // operation.
  QImage opaque = part.format() == QImage::Format_RGB32 ? part : part.convertToFormat(QImage::Format_RGB32);
  p.drawImage(Span(x, y, width, height), opaque);
  return TRUE;
}
}  // namespace

extern "C" {
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  // Tested before the source is looked up, so these codes also work with a null source DC.
  if (Sourceless(rop)) return PatBlt(dest, x, y, width, height, rop);
  if (width == 0 || height == 0) return TRUE;
  QImage part = SourcePart(source, sx, sy, std::abs(width), std::abs(height));
  if (part.isNull()) return FALSE;
  // Pixels outside the source stay untouched on the destination.
  return Stretch(dest, x, y, part.width(), part.height(), part, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int swidth, int sheight,
                DWORD rop) {
  if (Sourceless(rop)) return PatBlt(dest, x, y, width, height, rop);
  if (width == 0 || height == 0 || swidth == 0 || sheight == 0) return TRUE;
  QRect s = Span(sx, sy, swidth, sheight);
  QImage part = SourcePart(source, s.x(), s.y(), s.width(), s.height());
  // A part of another size than requested is refused, since stretching it over the full target
  // would distort the picture.
  if (part.isNull() || part.size() != s.size()) return FALSE;
  return Stretch(dest, x, y, width, height, Oriented(part, width, height, swidth, sheight), rop);
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int swidth, int sheight,
                BLENDFUNCTION blend) {
  if (blend.BlendOp != AC_SRC_OVER || width < 0 || height < 0 || swidth < 0 || sheight < 0) return FALSE;
  QImage part = SourcePart(source, sx, sy, swidth, sheight);
  if (part.isNull() || part.size() != QSize(swidth, sheight)) return FALSE;
  QImage blended;
  if (blend.AlphaFormat & AC_SRC_ALPHA) {
    // The source holds premultiplied alpha in its fourth byte.
    QImage rgb = part.convertToFormat(QImage::Format_RGB32);
    // Reads the same bytes with the fourth one as alpha; a normal conversion from RGB32 would make
    // each pixel opaque. The copy is needed because this image only points into rgb, which is
    // destroyed at the end of the block.
    blended = QImage(rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine(),
                     QImage::Format_ARGB32_Premultiplied).copy();
  } else {
    blended = part.convertToFormat(QImage::Format_RGB32);
  }
  DcPainter d(dest);
  if (!d.Ok()) return FALSE;
  QPainter& p = d.Painter();
  // Opacity applies on top of the pixels' own alpha: 255 gives 1.0 and 0 draws nothing visible.
  p.setOpacity(blend.SourceConstantAlpha / 255.0);
  p.setRenderHint(QPainter::SmoothPixmapTransform, d.Dc().state.stretchMode == HALFTONE);
  p.drawImage(QRect(x, y, width, height), blended);
  return TRUE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int swidth,
                    int sheight, UINT transparent) {
  if (width < 0 || height < 0 || swidth < 0 || sheight < 0) return FALSE;
  QImage part = SourcePart(source, sx, sy, swidth, sheight);
  if (part.isNull() || part.size() != QSize(swidth, sheight)) return FALSE;
  QImage masked = part.convertToFormat(QImage::Format_ARGB32);
  // Moves red from the low byte of the COLORREF to its place in a QRgb: 0x0000FF becomes 0xFF0000.
  // The mask drops the alpha that qRgb sets, so the comparison below looks at colour alone.
  QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent)) & 0xFFFFFF;
  for (int row = 0; row < masked.height(); ++row) {
    QRgb* line = reinterpret_cast<QRgb*>(masked.scanLine(row));
    // Pixels of the key colour become fully transparent and the others fully opaque, whatever
    // their fourth byte held. The match is exact, so a shade one step away is still drawn.
    for (int col = 0; col < masked.width(); ++col)
      line[col] = (line[col] & 0xFFFFFF) == key ? 0 : (line[col] | 0xFF000000u);
  }
  DcPainter d(dest);
  if (!d.Ok()) return FALSE;
  d.Painter().drawImage(QRect(x, y, width, height), masked);
  return TRUE;
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int sx, int sy, int swidth, int sheight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (!bits || !info || usage != DIB_RGB_COLORS) return 0;
  // A top-down 32-bit DIB is drawn from its own bytes: no copy of the picture per call (a video
  // preview draws one a frame).
  const BITMAPINFOHEADER& header = info->bmiHeader;
  QImage::Format format;
  int stride;
  DWORD masks[3];
  const QRect wanted = Span(sx, sy, swidth, sheight);
  // The direct path needs the wanted rectangle to lie wholly inside the picture, because the image
  // below is built from a bare pointer without further bounds checks. Other DIBs go through the
  // converted copy.
  if (header.biHeight < 0 && header.biBitCount == 32 && DibLayout(info, &format, &stride, masks) &&
      format == QImage::Format_RGB32 && QRect(0, 0, header.biWidth, -header.biHeight).contains(wanted)) {
    // Points at the first wanted pixel: with x = 2, y = 1 and a stride of 40 that is byte 40 + 8 =
    // 48. The full stride is kept so that each row steps over the unused pixels. The caller's
    // bytes must stay valid for the duration of the call.
    const QImage part(static_cast<const uchar*>(bits) + size_t(wanted.y()) * stride + size_t(wanted.x()) * 4,
                      wanted.width(), wanted.height(), stride, QImage::Format_RGB32);
    if (!Stretch(dc, x, y, width, height, Oriented(part, width, height, swidth, sheight), rop)) return 0;
    return std::abs(sheight);
  }
  QImage picture = PictureFromDib(info, bits);
  if (picture.isNull()) return 0;
  // For bottom-up DIBs the source y counts from the picture's bottom row.
  QRect s = Span(sx, sy, swidth, sheight);
  // Turns the bottom-based y into one from the top: in a picture 100 rows high, y = 10 with height
  // 20 starts at row 100 - 10 - 20 = 70.
  if (info->bmiHeader.biHeight > 0) s.moveTop(picture.height() - s.y() - s.height());
  QImage part = picture.copy(s);
  if (!Stretch(dc, x, y, width, height, Oriented(part, width, height, swidth, sheight), rop)) return 0;
  // Success is reported as the number of source rows, without the sign that asked for mirroring.
  return std::abs(sheight);
}
}
