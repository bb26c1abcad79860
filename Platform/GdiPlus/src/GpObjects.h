// The objects behind the flat API's pointers.
#pragma once

#include <Gdi/ImageSurface.h>
#include <GdiPlus/GdiPlus.h>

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
  GpImage* image = nullptr;
  std::shared_ptr<ImageSurface> surface;
  QPainter painter;
  InterpolationMode interpolation = InterpolationModeBilinear;
  SmoothingMode smoothing = SmoothingModeNone;
  PixelOffsetMode pixelOffset = PixelOffsetModeNone;
  CompositingMode compositing = CompositingModeSourceOver;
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
