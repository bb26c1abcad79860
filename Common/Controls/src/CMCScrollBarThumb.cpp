/*
 * Lets the user drag the thumb of the scroll bar. Mouse moves just record the latest point, and a
 * timer sends the bar the distance from the press every 50 ms, which limits how often the content
 * is scrolled. The bar moves the thumb in response.
 */
#include <SkinControls/CMCScrollBar.h>
#include <SkinControls/OwnerMessages.h>
#include <SkinControls/SkinPaint.h>

BEGIN_MESSAGE_MAP(CMCScrollBarThumb, CButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

void CMCScrollBarThumb::DrawItem(LPDRAWITEMSTRUCT item) { skin::Face(item->hDC, item->rcItem, RGB(0x69, 0x69, 0x69)); }

void CMCScrollBarThumb::OnLButtonDown(UINT, CPoint point) {
  SetCapture();
  // Screen coordinates are needed because the thumb moves during the drag, and its own coordinates
  // with it.
  ClientToScreen(&point);
  m_ptPress = m_ptLatest = point;
  if (m_pBar) m_pBar->BeginDrag();
  m_bDragging = TRUE;
  SetTimer(CMCScrollBar::kDragTimer, 50, nullptr);
}

void CMCScrollBarThumb::OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }

void CMCScrollBarThumb::OnMouseMove(UINT flags, CPoint point) {
  if (!m_bDragging || !(flags & MK_LBUTTON)) return;
  ClientToScreen(&point);
  if (point.y != m_ptLatest.y) m_ptLatest = point;
}

void CMCScrollBarThumb::OnTimer(UINT_PTR id) {
  if (id != CMCScrollBar::kDragTimer) {
    CButton::OnTimer(id);
    return;
  }
  // The distance is measured from the press and not from the last tick, positive when the mouse
  // has gone up; OnThumbDrag counts on that.
  if (m_bDragging && m_pBar)
    m_pBar->SendMessage(WM_SCROLLBAR_DRAG, static_cast<WPARAM>(static_cast<INT_PTR>(m_ptPress.x - m_ptLatest.x)),
                        m_ptPress.y - m_ptLatest.y);
}

void CMCScrollBarThumb::OnLButtonUp(UINT, CPoint) {
  // A release without a press on the thumb must not end a drag that never began.
  if (!m_bDragging) return;
  m_bDragging = FALSE;
  if (GetCapture() == this) ::ReleaseCapture();
  if (m_pBar) m_pBar->EndDrag();
  KillTimer(CMCScrollBar::kDragTimer);
}
