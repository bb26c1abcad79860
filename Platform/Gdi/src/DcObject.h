// A device context: selected objects, drawing attributes, origins and clipping over a pixel surface
// (the bitmap selected into a memory DC, or a window's backing surface given by the window layer).
#pragma once

#include <Gdi/ImageSurface.h>
#include <Gdi/WinGdi.h>

#include <QPainter>
#include <QRegion>

#include <memory>
#include <vector>

#include "GdiObject.h"

struct DcState {
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  HGDIOBJ bitmap = nullptr;
  COLORREF text = 0;
  COLORREF bk = 0xFFFFFF;
  COLORREF dcBrush = 0xFFFFFF;
  COLORREF dcPen = 0;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  int polyFill = ALTERNATE;
  UINT textAlign = 0;
  QPoint position;
  QPoint viewportOrg;
  QPoint windowOrg;
  bool hasClip = false;
  QRegion clip;  // device coordinates of the DC
};

class DcObject : public GdiObject {
 public:
  explicit DcObject(bool memory);
  ~DcObject() override;
  int Describe(int, void*) const override { return 0; }

  // Selects a handle into the state, keeping select counts; returns the previous one.
  HGDIOBJ Select(HGDIOBJ object, DWORD type);
  // The pixels drawn on; null when there are none.
  std::shared_ptr<ImageSurface> Target() const;
  // Width and height of the drawing area in device pixels.
  QSize Extent() const;
  // Logical to device offset.
  QPoint Offset() const { return state.viewportOrg - state.windowOrg; }
  // The clip in device coordinates, limited to the drawing area.
  QRegion DeviceClip() const;
  // Opens a painter in logical coordinates with the clip applied; false when there is nothing to draw on.
  bool Begin(SurfacePainter& painter) const;

  bool memory;
  DcState state;
  std::vector<DcState> saved;
  // Window DCs: the window's surface, the DC's origin on it and the visible part (DC coordinates).
  std::shared_ptr<ImageSurface> surface;
  QPoint origin;
  QRegion visible;
  bool hasVisible = false;
  HWND window = nullptr;
};

// Default objects selected into every new DC.
HGDIOBJ StockObject(int index);
HBITMAP StockBitmap();

// The DC behind a handle; null (with ERROR_INVALID_HANDLE) for anything else.
std::shared_ptr<DcObject> FindDc(HDC dc);
