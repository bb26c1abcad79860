/*
 * Draws one bracket-shaped trim handle and tracks the mouse while it is dragged. A press records
 * the screen position and takes the capture, moves are passed to DragSlider on the owning control,
 * and the release ends the drag.
 */
#include <SkinControls/CTrimControl.h>
#include <SkinControls/SkinPaint.h>

BEGIN_MESSAGE_MAP(CTrimSlider, TBaseControl<CWnd>)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BOOL CTrimSlider::Create(DWORD style, const RECT& rect, CWnd* parent, COLORREF colour, BOOL shapeFlag) {
  skin::RegisterControlClass(L"CTrimSlider", ::CreateSolidBrush(colour));
  const BOOL made = CreateEx(0, L"CTrimSlider", L"", style, rect, parent, static_cast<UINT>(-1));
  if (made) {
    CRect r;
    GetClientRect(&r);
    const int w = r.Width(), h = r.Height(), half = w / 2;
    // For a 4 by 20 window with shapeFlag set, the bar covers x 2 to 3 and the stubs at top and
    // bottom cover x 0 to 1; without it the shape is mirrored.
    HRGN shape = shapeFlag ? ::CreateRectRgn(half, 0, w, h) : ::CreateRectRgn(0, 0, w - half, h);
    const int sl = shapeFlag ? 0 : w - half, sr = shapeFlag ? half : w;
    HRGN top = ::CreateRectRgn(sl, 0, sr, 2), bottom = ::CreateRectRgn(sl, h - 3, sr, h);
    ::CombineRgn(shape, shape, top, RGN_OR);
    ::CombineRgn(shape, shape, bottom, RGN_OR);
    ::DeleteObject(top);
    ::DeleteObject(bottom);
    // The window takes over this region, while the two stubs were merely copied into it and are
    // deleted above.
    SetWindowRgn(shape, FALSE);
  }
  m_bDragging = FALSE;
  return made;
}

void CTrimSlider::OnLButtonDown(UINT, CPoint point) {
  if (m_bDragging) return;
  m_bDragging = TRUE;
  // Screen coordinates are kept because the window moves during the drag, which would shift client
  // coordinates under a still cursor.
  ClientToScreen(&point);
  m_ptLastCursor = point;
  SetCapture();
}

void CTrimSlider::OnLButtonUp(UINT, CPoint) {
  m_bDragging = FALSE;
  if (GetCapture() == this) ::ReleaseCapture();
}

void CTrimSlider::OnMouseMove(UINT, CPoint point) {
  if (!m_bDragging || !m_pTrim) return;
  ClientToScreen(&point);
  if (point.x != m_ptLastCursor.x) m_pTrim->DragSlider(this, point);
}
