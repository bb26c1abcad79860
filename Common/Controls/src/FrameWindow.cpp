/*
 * Paints the backdrop behind the scrolled content and turns the mouse wheel into steps of the
 * linked scroll bar. The bar is optional: without one, wheel messages just go on to the base
 * class.
 */
#include <SkinControls/CMCScrollBar.h>
#include <SkinControls/FrameWindow.h>
#include <SkinControls/SkinPaint.h>

BEGIN_MESSAGE_MAP(FrameWindow, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

BOOL FrameWindow::OnEraseBkgnd(CDC* dc) {
  CRect clip;
  dc->GetClipBox(&clip);
  skin::Fill(dc->m_hDC, clip, RGB(0x5A, 0x5A, 0x5A));
  return TRUE;
}

BOOL FrameWindow::OnMouseWheel(UINT flags, short delta, CPoint point) {
  if (m_pScrollBar && ::IsWindow(m_pScrollBar->GetSafeHwnd())) {
    // Wheel messages carry screen coordinates, so the point is converted before the hit test. Only
    // the sign of delta counts, giving one step per message.
    CPoint inside = point;
    ScreenToClient(&inside);
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(inside)) m_pScrollBar->ScrollBy(delta > 0 ? CMCScrollBar::kStep : -CMCScrollBar::kStep);
  }
  return CWnd::OnMouseWheel(flags, delta, point);
}
