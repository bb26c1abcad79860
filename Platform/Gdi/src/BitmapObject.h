// A GDI bitmap: a device-dependent bitmap or a DIB section, with its pixels in an ImageSurface.
#pragma once

#include <Gdi/ImageSurface.h>
#include <Gdi/WinGdi.h>

#include "GdiObject.h"

class BitmapObject : public GdiObject {
 public:
  BitmapObject() : GdiObject(OBJ_BITMAP) {}
  ~BitmapObject() override;
  int Describe(int size, void* buffer) const override;

  std::shared_ptr<ImageSurface> surface;
  bool dib = false;
  BITMAPINFOHEADER header{};  // DIB sections only
  DWORD masks[3] = {0, 0, 0};
  HANDLE section = nullptr;
  DWORD offset = 0;
  void* view = nullptr;        // mapped view of the section
  void* ownedBits = nullptr;   // DIB memory without a section
  int bitsPerPixel = 32;
};

// A DIB's pixels as a top-down 32-bit picture; null when the layout is not supported.
QImage PictureFromDib(const BITMAPINFO* info, const void* bits);

// Memory layout of a DIB header: QImage format and bytes per row; false when not supported.
bool DibLayout(const BITMAPINFO* info, QImage::Format* format, int* stride, DWORD* masks);
