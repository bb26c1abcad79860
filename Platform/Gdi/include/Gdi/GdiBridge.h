// Access to the pixels behind GDI handles for the other layers of the platform (GDI+, windows).
#pragma once

#include <Gdi/ImageSurface.h>
#include <Win32/WinTypes.h>

#include <memory>

// The pixels of a bitmap; null for anything else.
std::shared_ptr<ImageSurface> GdiBitmapSurface(HBITMAP bitmap);
// A new device-dependent bitmap holding a copy of the picture (as 32-bit RGB).
HBITMAP GdiCreateBitmapFromImage(const QImage& picture);
