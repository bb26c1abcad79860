/*
 * Draws two-ring 3D edges in system colours and carries the messages that controls send to their
 * parent: colour queries, WM_COMMAND notifications and WM_DELETEITEM. They are sent, not posted,
 * so the parent's handler has finished when a helper returns and may have changed the control
 * meanwhile. A control without a parent gets the default colours, and its notifications are
 * dropped.
 */
#include "ControlPaint.h"

namespace {
struct EdgeColors {
  int topLeft;
  int bottomRight;
};

void Line(HDC dc, int left, int top, int right, int bottom, int color) {
  RECT r{left, top, right, bottom};
  if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, GetSysColorBrush(color));
}

// One ring of an edge, one pixel wide.
void Ring(HDC dc, RECT& r, EdgeColors c, UINT flags) {
  // Right and bottom are drawn after left and top, so they take the shared corner pixels.
  if (flags & BF_LEFT) Line(dc, r.left, r.top, r.left + 1, r.bottom, c.topLeft);
  if (flags & BF_TOP) Line(dc, r.left, r.top, r.right, r.top + 1, c.topLeft);
  if (flags & BF_RIGHT) Line(dc, r.right - 1, r.top, r.right, r.bottom, c.bottomRight);
  if (flags & BF_BOTTOM) Line(dc, r.left, r.bottom - 1, r.right, r.bottom, c.bottomRight);
  // r shrinks only on the sides drawn, so the next ring lies directly inside: {0,0,10,10} with all
  // four sides becomes {1,1,9,9}.
  if (flags & BF_LEFT) ++r.left;
  if (flags & BF_TOP) ++r.top;
  if (flags & BF_RIGHT) --r.right;
  if (flags & BF_BOTTOM) --r.bottom;
}
}  // namespace

extern "C" BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
  if (!dc || !rect) return FALSE;
  RECT r = *rect;
  // BDR_OUTER holds both the raised and the sunken bit, so either one draws the ring; raised wins
  // when both are set.
  if (edge & BDR_OUTER) {
    EdgeColors outer = (edge & BDR_RAISEDOUTER) ? EdgeColors{COLOR_3DLIGHT, COLOR_3DDKSHADOW}
                                                : EdgeColors{COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT};
    if (flags & BF_MONO) outer = {COLOR_WINDOWFRAME, COLOR_WINDOWFRAME};
    Ring(dc, r, outer, flags);
  }
  if (edge & BDR_INNER) {
    EdgeColors inner = (edge & BDR_RAISEDINNER) ? EdgeColors{COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW}
                                                : EdgeColors{COLOR_3DDKSHADOW, COLOR_3DLIGHT};
    if (flags & BF_MONO) inner = {COLOR_WINDOW, COLOR_WINDOW};
    Ring(dc, r, inner, flags);
  }
  if (flags & BF_MIDDLE) FillRect(dc, &r, GetSysColorBrush((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

namespace mc::controls {

HBRUSH ControlBrush(HWND control, HDC dc, UINT message) {
  HWND parent = GetParent(control);
  HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(control)))
                        : nullptr;
  // With a brush, the colours the parent set on dc stay; without one, the defaults below overwrite
  // them.
  if (brush) return brush;
  // What DefWindowProc answers on Windows: window colours for edits and lists, the face for the rest.
  const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  SetTextColor(dc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
  SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
  return GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE);
}

void NotifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

void SendDeleteItem(HWND control, UINT type, int index, ULONG_PTR data) {
  HWND parent = GetParent(control);
  if (!parent) return;
  // The structure lives on this stack, so the parent may use it only while it handles the message.
  DELETEITEMSTRUCT item{type, static_cast<UINT>(GetDlgCtrlID(control)), static_cast<UINT>(index), control, data};
  SendMessageW(parent, WM_DELETEITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

HFONT ControlFont(HFONT set) { return set ? set : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

}  // namespace mc::controls
