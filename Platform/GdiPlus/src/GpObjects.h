// The objects behind the flat API's pointers.
#pragma once

#include <Gdi/ImageSurface.h>
#include <GdiPlus/GdiPlus.h>

#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <QPainter>

#include <memory>
#include <vector>

namespace Gdiplus {

class GpImage {
 public:
  virtual ~GpImage() = default;
  std::shared_ptr<ImageSurface> surface;
  PixelFormat format = PixelFormat32bppARGB;
  GUID rawFormat = ImageFormatMemoryBMP;
  REAL dpiX = 96, dpiY = 96;
  int graphics = 0;  // open Graphics objects drawing on it
  // LockBits state.
  bool locked = false;
  bool lockDirect = false;
  UINT lockFlags = 0;
  Rect lockRect;
  PixelFormat lockFormat = 0;
  std::vector<uchar> lockBuffer;
};

class GpBitmap : public GpImage {};

class GpGraphics {
 public:
  ~GpGraphics();
  // What is drawn on: an image's surface, or a device context (a window's when hwnd is set).
  GpImage* image = nullptr;
  std::shared_ptr<ImageSurface> surface;
  HDC hdc = nullptr;
  HWND hwnd = nullptr;
  // GetHDC on an image graphics: a memory DC over the image, handed out until ReleaseHDC.
  HDC lentDc = nullptr;
  HBITMAP lentBitmap = nullptr;
  HGDIOBJ lentOld = nullptr;
  bool dcOut = false;
  InterpolationMode interpolation = InterpolationModeBilinear;
  SmoothingMode smoothing = SmoothingModeNone;
  PixelOffsetMode pixelOffset = PixelOffsetModeNone;
  CompositingMode compositing = CompositingModeSourceOver;
  TextRenderingHint textHint = TextRenderingHintSystemDefault;
  bool hasClip = false;
  QPainterPath clip;  // world coordinates
  QTransform transform;
  // Opens a painter with the graphics' state; false while the DC is lent out or there is nothing to draw on.
  bool Begin(SurfacePainter& painter) const;
  // The drawing area in world coordinates.
  QRectF Area() const;
};

class GpBrush {
 public:
  virtual ~GpBrush() = default;
  QBrush brush;
};
class GpSolidFill : public GpBrush {};
class GpLineGradient : public GpBrush {};

class GpPen {
 public:
  QBrush brush;
  REAL width = 1;
  DashStyle dash = DashStyleSolid;
  QPen ToQPen() const;
};

class GpFontFamily {
 public:
  QString name;      // as asked for
  QString resolved;  // the installed family that stands for it
};

class GpFont {
 public:
  GpFontFamily family;
  REAL size = 0;
  INT style = FontStyleRegular;
  Unit unit = UnitPoint;
  REAL PixelSize() const;
  QFont ToQFont() const;
};

class GpStringFormat {
 public:
  StringAlignment align = StringAlignmentNear;
  StringAlignment lineAlign = StringAlignmentNear;
  INT flags = 0;
  StringTrimming trimming = StringTrimmingCharacter;
  INT hotkeyPrefix = HotkeyPrefixNone;
  bool typographic = false;
};

class GpRegion {
 public:
  bool infinite = true;
  QPainterPath path;
};

// GDI+ has been started and not yet shut down.
bool GdiplusStarted();
// QImage layout of a pixel format; Format_Invalid when not supported.
QImage::Format QtFormat(PixelFormat format);
PixelFormat GpFormat(QImage::Format format);
// A new bitmap owning the picture (converted to a supported layout).
GpBitmap* NewBitmap(QImage picture, const GUID& rawFormat);
// Decodes an encoded picture (BMP, PNG, JPEG, GIF, ICO).
Status DecodeImage(const QByteArray& bytes, GpBitmap** bitmap);
// Encodes with the encoder of that class id.
Status EncodeImage(GpImage* image, const CLSID* encoder, const EncoderParameters* parameters, QByteArray* out);

}  // namespace Gdiplus
