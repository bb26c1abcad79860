// Drawing pieces the controls share: fills, frames, 3D rectangles and arrows in COLORREF colours.
#pragma once

#include <Mfc/AfxWin.h>

namespace skin {
void Fill(HDC dc, const RECT& r, COLORREF colour);
// One-pixel frame on the rectangle's edge.
void Frame(HDC dc, const RECT& r, COLORREF colour);
// Top and left edges in topLeft, bottom and right in bottomRight (one pixel each).
void Draw3d(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight);
// A solid triangle width pixels wide and height high centred in r, pointing up or down.
void Triangle(HDC dc, const RECT& r, int width, int height, bool up, COLORREF colour);
// A line with a solid pen of the given width.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour, int width = 1);
// The face of the scroll-bar parts and drop-down buttons: fill, black frame, 3D frame inside.
void Face(HDC dc, const RECT& r, COLORREF fill);
// Loads a bitmap resource by ID, or decodes a "BIN" resource of that ID (PNG, JPEG, BMP); null when
// neither exists.
HBITMAP LoadSkinBitmap(UINT id);
// The font of the application's main window, else the parent's; null when neither has one.
CFont* MainWindowFont(CWnd* parent);
// Registers a window class of the framework's once per process: global, arrow cursor, the given
// background brush (kept for the life of the process). TRUE when the class exists.
BOOL RegisterControlClass(LPCWSTR name, HBRUSH background, UINT style = 0);
}  // namespace skin
