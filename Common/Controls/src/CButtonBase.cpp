/*
 * Tracks the hot and pressed states of an owner-drawn button and hands the drawing to Paint. The
 * mouse handlers change the flags, invalidate without erasing, and then let CButton do its normal
 * work. DrawItem later reads the flags, so a look that the Has... methods decline never sets its
 * flag.
 */
#include <SkinControls/CButtonBase.h>

BEGIN_MESSAGE_MAP(CButtonBase, CButton)
  ON_WM_ERASEBKGND()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_ENABLE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void CButtonBase::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

CString CButtonBase::Caption() const {
  CString text;
  GetWindowText(text);
  return text;
}

BOOL CButtonBase::OnEraseBkgnd(CDC*) { return TRUE; }

void CButtonBase::OnMouseMove(UINT flags, CPoint point) {
  if (!m_bHot) {
    // Leave tracking is one-shot, so it is requested again on moves while the button is not hot;
    // without it OnMouseLeave would not come and the hot look would stick.
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
    if (IsWindowEnabled() && HasHotLook()) {
      m_bHot = TRUE;
      Invalidate(FALSE);
    }
  }
  CButton::OnMouseMove(flags, point);
}

void CButtonBase::OnMouseLeave() {
  if (m_bHot) {
    if (IsWindowEnabled() && HasHotLook()) Invalidate(FALSE);
    m_bHot = FALSE;
  }
  CButton::OnMouseLeave();
}

void CButtonBase::OnEnable(BOOL enable) {
  if (HasDisabledLook()) Invalidate(FALSE);
  CButton::OnEnable(enable);
}

void CButtonBase::OnLButtonDown(UINT flags, CPoint point) {
  if (IsWindowEnabled() && HasPressedLook()) {
    m_bPressed = TRUE;
    Invalidate(FALSE);
  }
  CButton::OnLButtonDown(flags, point);
}

void CButtonBase::OnLButtonUp(UINT flags, CPoint point) {
  if (IsWindowEnabled() && HasPressedLook()) {
    m_bPressed = FALSE;
    Invalidate(FALSE);
  }
  CButton::OnLButtonUp(flags, point);
}

void CButtonBase::DrawItem(LPDRAWITEMSTRUCT item) {
  // A focus change alone alters nothing that Paint is given.
  if (item->itemAction == ODA_FOCUS) return;
  Gdiplus::Graphics g(item->hDC);
  const BOOL enabled = IsWindowEnabled();
  // A disabled button is painted neither hot nor pressed, whatever the flags still hold.
  Paint(g, enabled, m_bHot && enabled, m_bPressed && enabled);
}
