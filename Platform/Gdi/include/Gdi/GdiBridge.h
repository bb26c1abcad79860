// Access to the pixels behind GDI handles for the other layers of the platform (GDI+, windows).
#pragma once

#include <Gdi/ImageSurface.h>
#include <Win32/WinTypes.h>

#include <memory>

// The pixels of a bitmap; null for anything else.
std::shared_ptr<ImageSurface> GdiBitmapSurface(HBITMAP bitmap);
// A new device-dependent bitmap holding a copy of the picture (as 32-bit RGB).
HBITMAP GdiCreateBitmapFromImage(const QImage& picture);

class QRegion;
class QPoint;
// A DC drawing on a window's surface: origin is the DC's (0, 0) on the surface, visible (in DC coordinates)
// limits drawing when given. Deleted with DeleteDC.
HDC GdiCreateSurfaceDC(std::shared_ptr<ImageSurface> surface, QPoint origin, const QRegion* visible, HWND window);
// The window a DC was made for (null for memory DCs).
HWND GdiDCWindow(HDC dc);
// Opens a painter on what the DC draws on, with its origins and clipping applied.
bool GdiBeginDCPainter(HDC dc, SurfacePainter& painter);
// The pixels behind a DC (the selected bitmap of a memory DC).
std::shared_ptr<ImageSurface> GdiDCSurface(HDC dc);
// The pixels of a region (ok = false for anything else), and a new region handle.
QRegion GdiRegion(HRGN region, bool* ok);
HRGN GdiCreateRegion(const QRegion& region);
// A bitmap drawing on an existing surface (the surface stays shared with its owner).
HBITMAP GdiCreateBitmapOnSurface(std::shared_ptr<ImageSurface> surface);
// Marks an object as stock: DeleteObject leaves it alone.
void GdiMakeStock(HGDIOBJ object);
// The window layer's DCs, for layers built before it (GDI+ Graphics on a window).
struct GdiWindowDcHooks {
  HDC (*getDc)(HWND);
  int (*releaseDc)(HWND, HDC);
};
void GdiSetWindowDcHooks(const GdiWindowDcHooks& hooks);
const GdiWindowDcHooks* GdiWindowDc();
