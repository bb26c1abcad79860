/*
 * Draws the track's thumb as a bevelled grey square and passes presses and releases on to the
 * parent, which does the dragging.
 */
#include <SkinControls/CChromaThumb.h>
#include <SkinControls/SkinPaint.h>

BEGIN_MESSAGE_MAP(CChromaThumb, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

BOOL CChromaThumb::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  HDC h = dc->m_hDC;
  skin::Fill(h, r, RGB(0x51, 0x51, 0x51));
  skin::Draw3d(h, r, RGB(0x82, 0x82, 0x82), RGB(0x26, 0x26, 0x26));
  skin::Draw3d(h, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, RGB(0x97, 0x97, 0x97), RGB(0x35, 0x35, 0x35));
  return TRUE;
}

// The press and release reach the track in its own coordinates.
void CChromaThumb::OnLButtonDown(UINT flags, CPoint point) {
  // With the thumb at (40, 2) in its parent, a press at (5, 5) arrives there as (45, 7).
  MapWindowPoints(GetParent(), &point, 1);
  GetParent()->SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

// Covers a release that reaches the thumb itself; while the track holds the capture, the release
// goes straight to the track.
void CChromaThumb::OnLButtonUp(UINT flags, CPoint point) {
  MapWindowPoints(GetParent(), &point, 1);
  GetParent()->SendMessage(WM_LBUTTONUP, flags, MAKELPARAM(point.x, point.y));
}
