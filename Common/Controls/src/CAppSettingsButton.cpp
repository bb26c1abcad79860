/*
 * Draws a flat grey push button with a centred one-line caption inside a two-ring bevel.
 * PreSubclassWindow makes the control owner-drawn, and DrawItem then repaints the whole face from
 * the window's current enabled state, text and font.
 */
#include <SkinControls/CAppSettingsButton.h>
#include <SkinControls/SkinPaint.h>

void CAppSettingsButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  // The type bits hold one value rather than separate flags, so the old type is cleared before
  // BS_OWNERDRAW goes in.
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

void CAppSettingsButton::DrawItem(LPDRAWITEMSTRUCT item) {
  CClientDC dc(this);
  CRect r;
  GetClientRect(&r);
  const bool enabled = IsWindowEnabled(), pressed = (item->itemState & ODS_SELECTED) != 0;
  const COLORREF face = enabled ? RGB(0x5A, 0x5A, 0x5A) : RGB(0x46, 0x46, 0x46);
  skin::Fill(dc.m_hDC, r, face);
  CString caption;
  GetWindowText(caption);
  HGDIOBJ old = nullptr;
  if (CFont* font = GetFont(); font && font->GetSafeHandle()) old = ::SelectObject(dc.m_hDC, font->GetSafeHandle());
  ::SetBkColor(dc.m_hDC, face);
  ::SetTextColor(dc.m_hDC, RGB(0, 0, 0));
  RECT text = r;
  ::DrawTextW(dc.m_hDC, caption.GetString(), caption.GetLength(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (old) ::SelectObject(dc.m_hDC, old);
  // A press darkens just the outer top and left edges; the inner ring stays the same.
  skin::Draw3d(dc.m_hDC, r, pressed ? RGB(0x50, 0x50, 0x50) : RGB(0x82, 0x82, 0x82), RGB(0x82, 0x82, 0x82));
  skin::Draw3d(dc.m_hDC, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, RGB(0x97, 0x97, 0x97),
               RGB(0x35, 0x35, 0x35));
}
