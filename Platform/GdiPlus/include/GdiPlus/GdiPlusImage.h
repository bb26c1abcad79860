// GDI+ Image and Bitmap.
#pragma once

#include <GdiPlus/GdiPlusFlat.h>

namespace Gdiplus {

// Offers C++ access to the codec lists and to images and bitmaps held in a native GpImage. Image
// covers what any picture can do, such as size, format, rotation and saving, and Bitmap adds ways
// to create one and direct access to its pixels. Both share nativeImage and lastResult from the
// base class, and Graphics draws on and from them. Constructors report failure only through the
// stored status, so check GetLastStatus after creating an object.
Status GetImageEncodersSize(UINT* count, UINT* size);
Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders);
Status GetImageDecodersSize(UINT* count, UINT* size);
Status GetImageDecoders(UINT count, UINT size, ImageCodecInfo* decoders);

class Graphics;

class Image {
 public:
  explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
  explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  // Virtual so that deleting a Bitmap through an Image pointer runs the right destructor.
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
  static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);

  // Returns a new object that the caller deletes.
  virtual Image* Clone();
  UINT GetWidth();
  UINT GetHeight();
  PixelFormat GetPixelFormat();
  Status GetRawFormat(GUID* format);
  ImageType GetType();
  REAL GetHorizontalResolution();
  REAL GetVerticalResolution();
  Status RotateFlip(RotateFlipType type);
  Status Save(const WCHAR* filename, const CLSID* encoder, const EncoderParameters* parameters = nullptr);
  Status Save(IStream* stream, const CLSID* encoder, const EncoderParameters* parameters = nullptr);
  Status GetLastStatus();

  GpImage* nativeImage;

 protected:
  // Starts with no native image and status Ok; a derived constructor supplies both through
  // SetNativeImage and SetStatus.
  Image() : nativeImage(nullptr), lastResult(Ok) {}
  Image(GpImage* image, Status status) : nativeImage(image), lastResult(status) {}
  // Ok never overwrites an earlier failure, so the last error stays visible after later successes.
  Status SetStatus(Status status) const {
    if (status != Ok) lastResult = status;
    return status;
  }
  VOID SetNativeImage(GpImage* image) { nativeImage = image; }

  mutable Status lastResult;
  // Lets Graphics use the protected members, such as SetStatus; nativeImage is public anyway.
  friend class Graphics;
};

class Bitmap : public Image {
 public:
  explicit Bitmap(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
  explicit Bitmap(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // The stride is bytes per row and a multiple of 4: 10 pixels of 24 bits need 30 bytes, so 32.
  // Memory passed as scan0 must outlive the bitmap.
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
  Bitmap(INT width, INT height, Graphics* target);
  Bitmap(const BITMAPINFO* info, VOID* bits);
  Bitmap(HBITMAP hbm, HPALETTE palette);
  Bitmap(HINSTANCE instance, const WCHAR* resourceName);

  // Hides the FromFile of Image, so Bitmap::FromFile gives a Bitmap pointer without a cast.
  static Bitmap* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
  static Bitmap* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  static Bitmap* FromBITMAPINFO(const BITMAPINFO* info, VOID* bits);
  static Bitmap* FromHBITMAP(HBITMAP hbm, HPALETTE palette);
  static Bitmap* FromResource(HINSTANCE instance, const WCHAR* resourceName);

  // Declared with the base return type, so a caller needs a cast to get a Bitmap; the overloads
  // with an area return one directly.
  Image* Clone() override;
  Bitmap* Clone(const Rect& rect, PixelFormat format);
  Bitmap* Clone(INT x, INT y, INT width, INT height, PixelFormat format);
  Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
  Status UnlockBits(BitmapData* data);
  Status GetPixel(INT x, INT y, Color* color);
  Status SetPixel(INT x, INT y, const Color& color);
  Status SetResolution(REAL xdpi, REAL ydpi);
  Status GetHBITMAP(const Color& background, HBITMAP* hbm);

 protected:
  Bitmap(GpBitmap* bitmap, Status status);
};

}  // namespace Gdiplus
