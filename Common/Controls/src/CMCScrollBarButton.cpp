/*
 * Draws an arrow button of the scroll bar and repeats its message while it is held. A press sends
 * the first message at once, the timer sends the next after 300 ms and further ones every 75 ms.
 * Release, or the cursor leaving the button, ends it.
 */
#include <SkinControls/CMCScrollBarButton.h>
#include <SkinControls/OwnerMessages.h>
#include <SkinControls/SkinPaint.h>

BEGIN_MESSAGE_MAP(CMCScrollBarButton, CButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_MOUSELEAVE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

void CMCScrollBarButton::DrawItem(LPDRAWITEMSTRUCT item) {
  skin::Face(item->hDC, item->rcItem, RGB(0x69, 0x69, 0x69));
  skin::Triangle(item->hDC, item->rcItem, 8, 4, m_nKind == 0, m_crArrow);
}

void CMCScrollBarButton::Tell() {
  if (CWnd* bar = GetParent()) bar->SendMessage(m_nKind == 0 ? WM_SCROLLBAR_UP : WM_SCROLLBAR_DOWN);
}

void CMCScrollBarButton::OnLButtonDown(UINT, CPoint) {
  // Leave tracking is used up once it has fired, so it is requested again with each press.
  TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hWnd, 0};
  ::TrackMouseEvent(&track);
  m_bPressed = TRUE;
  Tell();
  SetTimer(m_nTimer, 300, nullptr);
}

// The second of two quick clicks arrives as a double click; treating it as a press keeps it from
// being lost.
void CMCScrollBarButton::OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }

void CMCScrollBarButton::EndPress() {
  m_bPressed = FALSE;
  KillTimer(m_nTimer);
}

void CMCScrollBarButton::OnLButtonUp(UINT, CPoint) { EndPress(); }
void CMCScrollBarButton::OnMouseLeave() { EndPress(); }

void CMCScrollBarButton::OnTimer(UINT_PTR id) {
  if (id != m_nTimer) {
    CButton::OnTimer(id);
    return;
  }
  KillTimer(m_nTimer);
  POINT cursor;
  ::GetCursorPos(&cursor);
  CRect r;
  GetWindowRect(&r);
  // The cursor is checked here as well, so the repeat stops even if no leave message has come yet.
  if (!r.PtInRect(cursor)) m_bPressed = FALSE;
  if (!m_bPressed) return;
  Tell();
  SetTimer(m_nTimer, 75, nullptr);
}
