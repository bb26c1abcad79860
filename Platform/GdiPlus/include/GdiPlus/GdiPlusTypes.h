// GDI+ value types: status codes, geometry, colours, pixel formats and the enumerations of the API.
#pragma once

#include <Win32/Unknown.h>
#include <Win32/WinTypes.h>

namespace Gdiplus {

// Defines the plain values that the rest of the API passes around: status codes, units, drawing
// modes, pixel formats, points, rectangles, colours, and the structs for locking bitmaps and
// starting the library. Most are simple data with inline helpers and own no resources. Several
// numbers are built from parts, such as a pixel format from index, depth and flags, or a colour
// from four bytes, and the helpers here take them apart again.
typedef float REAL;
// Alpha is in the top byte, then red, green and blue; alpha 0 is fully transparent and 255 opaque.
typedef DWORD ARGB;
typedef INT PixelFormat;
typedef UINT GraphicsState;
typedef UINT GraphicsContainer;

// Ok is zero, so a Status used as a condition is true on failure.
enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
  ProfileNotFound = 21
};
typedef Status GpStatus;

// A point is 1/72 inch and a document unit 1/300 inch.
enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitDocument = 5,
            UnitMillimeter = 6 };
typedef Unit GpUnit;

// The three enums below borrow these values, so their first four members mean the same quality
// levels and their own choices start at 3.
enum QualityMode { QualityModeInvalid = -1, QualityModeDefault = 0, QualityModeLow = 1, QualityModeHigh = 2 };

enum InterpolationMode {
  InterpolationModeInvalid = QualityModeInvalid,
  InterpolationModeDefault = QualityModeDefault,
  InterpolationModeLowQuality = QualityModeLow,
  InterpolationModeHighQuality = QualityModeHigh,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7
};

enum SmoothingMode {
  SmoothingModeInvalid = QualityModeInvalid,
  SmoothingModeDefault = QualityModeDefault,
  SmoothingModeHighSpeed = QualityModeLow,
  SmoothingModeHighQuality = QualityModeHigh,
  SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4
};

enum PixelOffsetMode {
  PixelOffsetModeInvalid = QualityModeInvalid,
  PixelOffsetModeDefault = QualityModeDefault,
  PixelOffsetModeHighSpeed = QualityModeLow,
  PixelOffsetModeHighQuality = QualityModeHigh,
  PixelOffsetModeNone = 3,
  PixelOffsetModeHalf = 4
};

// SourceOver blends by alpha; SourceCopy overwrites the target, alpha included.
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };

// The turn comes first, then the flip. The low two bits count quarter turns and 4 adds the X flip,
// so Rotate270FlipX is 3 | 4 = 7. The other eight names repeat these values: a half turn sends (x,
// y) to (w-1-x, h-1-y), and the X flip then gives (x, h-1-y), which is a plain Y flip. A switch
// may list each value only once.
enum RotateFlipType {
  RotateNoneFlipNone = 0,
  Rotate90FlipNone = 1,
  Rotate180FlipNone = 2,
  Rotate270FlipNone = 3,
  RotateNoneFlipX = 4,
  Rotate90FlipX = 5,
  Rotate180FlipX = 6,
  Rotate270FlipX = 7,
  RotateNoneFlipY = Rotate180FlipX,
  Rotate90FlipY = Rotate270FlipX,
  Rotate180FlipY = RotateNoneFlipX,
  Rotate270FlipY = Rotate90FlipX,
  RotateNoneFlipXY = Rotate180FlipNone,
  Rotate90FlipXY = Rotate270FlipNone,
  Rotate180FlipXY = RotateNoneFlipNone,
  Rotate270FlipXY = Rotate90FlipNone
};

enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };

enum ImageType { ImageTypeUnknown = 0, ImageTypeBitmap = 1, ImageTypeMetafile = 2 };

// With an old area of 0 to 10 and a new one of 5 to 15: Intersect gives 5 to 10, Union 0 to 15,
// Xor 0 to 5 and 10 to 15, Exclude 0 to 5, and Complement 10 to 15.
enum CombineMode { CombineModeReplace = 0, CombineModeIntersect = 1, CombineModeUnion = 2, CombineModeXor = 3,
                   CombineModeExclude = 4, CombineModeComplement = 5 };

// A format packs an index in the low byte, the bits per pixel in the next byte and these flags
// above. Keep new flags at bit 16 or higher, or they disturb the depth.
#define PixelFormatIndexed 0x00010000
#define PixelFormatGDI 0x00020000
#define PixelFormatAlpha 0x00040000
#define PixelFormatPAlpha 0x00080000
#define PixelFormatExtended 0x00100000
#define PixelFormatCanonical 0x00200000
#define PixelFormatUndefined 0
#define PixelFormatDontCare 0
#define PixelFormat1bppIndexed (1 | (1 << 8) | PixelFormatIndexed | PixelFormatGDI)
#define PixelFormat4bppIndexed (2 | (4 << 8) | PixelFormatIndexed | PixelFormatGDI)
#define PixelFormat8bppIndexed (3 | (8 << 8) | PixelFormatIndexed | PixelFormatGDI)
#define PixelFormat16bppGrayScale (4 | (16 << 8) | PixelFormatExtended)
#define PixelFormat16bppRGB555 (5 | (16 << 8) | PixelFormatGDI)
#define PixelFormat16bppRGB565 (6 | (16 << 8) | PixelFormatGDI)
#define PixelFormat16bppARGB1555 (7 | (16 << 8) | PixelFormatAlpha | PixelFormatGDI)
// For example 8 | 24 << 8 | 0x20000 = 0x21808.
#define PixelFormat24bppRGB (8 | (24 << 8) | PixelFormatGDI)
#define PixelFormat32bppRGB (9 | (32 << 8) | PixelFormatGDI)
#define PixelFormat32bppARGB (10 | (32 << 8) | PixelFormatAlpha | PixelFormatGDI | PixelFormatCanonical)
// PAlpha marks colour values already multiplied by alpha; it is set along with Alpha, not instead
// of it.
#define PixelFormat32bppPARGB (11 | (32 << 8) | PixelFormatAlpha | PixelFormatPAlpha | PixelFormatGDI)
#define PixelFormat48bppRGB (12 | (48 << 8) | PixelFormatExtended)
#define PixelFormat64bppARGB (13 | (64 << 8) | PixelFormatAlpha | PixelFormatCanonical | PixelFormatExtended)
#define PixelFormat64bppPARGB (14 | (64 << 8) | PixelFormatAlpha | PixelFormatPAlpha | PixelFormatExtended)

// Gives bits, not bytes: 0x21808 >> 8 is 0x218, and the mask leaves 0x18 = 24. The mask is needed
// to remove the flags; PixelFormatUndefined gives 0.
inline UINT GetPixelFormatSize(PixelFormat format) { return (format >> 8) & 0xff; }
// True for premultiplied formats too. The comparison turns the mask result 0x40000 into 1, so it
// equals TRUE.
inline BOOL IsAlphaPixelFormat(PixelFormat format) { return (format & PixelFormatAlpha) != 0; }

class Point {
 public:
  Point() : X(0), Y(0) {}
  Point(INT x, INT y) : X(x), Y(y) {}
  INT X, Y;
};

class PointF {
 public:
  PointF() : X(0), Y(0) {}
  PointF(REAL x, REAL y) : X(x), Y(y) {}
  REAL X, Y;
};

class Size {
 public:
  Size() : Width(0), Height(0) {}
  Size(INT w, INT h) : Width(w), Height(h) {}
  INT Width, Height;
};

class SizeF {
 public:
  SizeF() : Width(0), Height(0) {}
  SizeF(REAL w, REAL h) : Width(w), Height(h) {}
  REAL Width, Height;
};

// Stores a corner and a size, not two corners, so changing X moves the right edge as well.
class Rect {
 public:
  Rect() : X(0), Y(0), Width(0), Height(0) {}
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
  INT GetLeft() const { return X; }
  INT GetTop() const { return Y; }
  // One past the last column: X 10 with Width 5 gives 15, while the last column inside is 14.
  INT GetRight() const { return X + Width; }
  INT GetBottom() const { return Y + Height; }
  // One side of zero or less is enough, so negative sizes count as empty.
  BOOL IsEmptyArea() const { return Width <= 0 || Height <= 0; }
  // Left and top edges belong to the rectangle, right and bottom do not, so neighbours never share
  // a pixel and an empty rectangle contains nothing.
  BOOL Contains(INT x, INT y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
  // Moves each side outward, hence twice the amount in the size: (10, 10, 20, 20) inflated by 5
  // becomes (5, 5, 30, 30). Negative amounts shrink, and -15 would leave a width of -10, which
  // IsEmptyArea reports as empty.
  VOID Inflate(INT dx, INT dy) { X -= dx; Y -= dy; Width += 2 * dx; Height += 2 * dy; }
  VOID Offset(INT dx, INT dy) { X += dx; Y += dy; }
  INT X, Y, Width, Height;
};

class RectF {
 public:
  RectF() : X(0), Y(0), Width(0), Height(0) {}
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
  RectF(const PointF& p, const SizeF& s) : X(p.X), Y(p.Y), Width(s.Width), Height(s.Height) {}
  REAL GetLeft() const { return X; }
  REAL GetTop() const { return Y; }
  REAL GetRight() const { return X + Width; }
  REAL GetBottom() const { return Y + Height; }
  BOOL IsEmptyArea() const { return Width <= 0 || Height <= 0; }
  VOID Inflate(REAL dx, REAL dy) { X -= dx; Y -= dy; Width += 2 * dx; Height += 2 * dy; }
  VOID Offset(REAL dx, REAL dy) { X += dx; Y += dy; }
  REAL X, Y, Width, Height;
};

class Color {
 public:
  // The default is opaque black, not transparent.
  Color() : Argb(0xFF000000) {}
  Color(BYTE r, BYTE g, BYTE b) : Argb(MakeARGB(255, r, g, b)) {}
  // Alpha comes first, so adding it to a three-value call means putting it in front.
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : Argb(MakeARGB(a, r, g, b)) {}
  // Implicit on purpose of use: the named constants below can be passed wherever a Color is
  // expected. A COLORREF is a DWORD too and would compile here with red and blue swapped; use
  // SetFromCOLORREF for those.
  Color(ARGB argb) : Argb(argb) {}
  // The shift brings the wanted byte to the bottom and the cast drops the rest.
  BYTE GetA() const { return static_cast<BYTE>(Argb >> 24); }
  BYTE GetR() const { return static_cast<BYTE>(Argb >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(Argb >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(Argb); }
  BYTE GetAlpha() const { return GetA(); }
  BYTE GetRed() const { return GetR(); }
  BYTE GetGreen() const { return GetG(); }
  BYTE GetBlue() const { return GetB(); }
  ARGB GetValue() const { return Argb; }
  VOID SetValue(ARGB argb) { Argb = argb; }
  // A COLORREF keeps red in the lowest byte and has no alpha: RGB(255, 0, 0) is 0x000000FF and
  // becomes 0xFFFF0000, opaque red.
  VOID SetFromCOLORREF(COLORREF rgb) { Argb = MakeARGB(255, GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)); }
  // Alpha is lost, so a trip through COLORREF and back makes a translucent colour opaque.
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    // The casts come before the shifts because a BYTE would be promoted to a signed int, where 255
    // << 24 does not fit.
    return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
  }
  // Green is the half-bright 0x008000 and Lime the full one. Transparent is white with alpha 0, so
  // it does not compare equal to 0.
  enum : ARGB {
    Black = 0xFF000000,
    White = 0xFFFFFFFF,
    Red = 0xFFFF0000,
    Green = 0xFF008000,
    Lime = 0xFF00FF00,
    Blue = 0xFF0000FF,
    Yellow = 0xFFFFFF00,
    Gray = 0xFF808080,
    DarkGray = 0xFFA9A9A9,
    LightGray = 0xFFD3D3D3,
    Transparent = 0x00FFFFFF
  };

 protected:
  ARGB Argb;
};

struct BitmapData {
  UINT Width;
  UINT Height;
  // Bytes from one row to the next, negative when rows lie bottom-up in memory. Row y starts at
  // Scan0 + y * Stride counted in bytes, so keep the sign in the arithmetic.
  INT Stride;
  // The qualified name is needed because the member has the same name as the type.
  Gdiplus::PixelFormat PixelFormat;
  VOID* Scan0;
  // Belongs to the library; leave it as it is between lock and unlock.
  UINT_PTR Reserved;
};

typedef VOID(WINAPI* DebugEventProc)(INT level, CHAR* message);
typedef Status(WINAPI* NotificationHookProc)(ULONG_PTR* token);
typedef VOID(WINAPI* NotificationUnhookProc)(ULONG_PTR token);

struct GdiplusStartupInput {
  UINT GdiplusVersion;
  DebugEventProc DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
  // The defaults ask for version 1; for another one set GdiplusVersion after construction.
  GdiplusStartupInput(DebugEventProc callback = nullptr, BOOL suppressBackgroundThread = FALSE,
                      BOOL suppressExternalCodecs = FALSE)
      : GdiplusVersion(1),
        DebugEventCallback(callback),
        SuppressBackgroundThread(suppressBackgroundThread),
        SuppressExternalCodecs(suppressExternalCodecs) {}
};

// Matters when the background thread is suppressed: the caller then calls the hook itself and
// later passes the token it received to the unhook.
struct GdiplusStartupOutput {
  NotificationHookProc NotificationHook;
  NotificationUnhookProc NotificationUnhook;
};

}  // namespace Gdiplus
