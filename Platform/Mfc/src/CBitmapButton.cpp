/*
 * Draws an owner-draw button from up to four bitmaps, one per state, with the up bitmap standing
 * in for the others. AutoLoad attaches to a dialog's control, derives the resource names from its
 * caption and fits the control to the up bitmap; DrawItem then picks a bitmap from the item state.
 */
#include <Mfc/CBitmapButton.h>

BOOL CBitmapButton::LoadBitmaps(LPCTSTR up, LPCTSTR down, LPCTSTR focus, LPCTSTR disabled) {
  // The old bitmaps go before the new ones load, so a failed up bitmap leaves the button with
  // nothing to draw.
  m_bitmap.DeleteObject();
  m_bitmapSel.DeleteObject();
  m_bitmapFocus.DeleteObject();
  m_bitmapDisabled.DeleteObject();
  // The up bitmap is needed; the others are optional, but one asked for and missing makes the answer FALSE.
  if (!up || !m_bitmap.LoadBitmap(up)) return FALSE;
  BOOL all = TRUE;
  if (down && !m_bitmapSel.LoadBitmap(down)) all = FALSE;
  if (focus && !m_bitmapFocus.LoadBitmap(focus)) all = FALSE;
  if (disabled && !m_bitmapDisabled.LoadBitmap(disabled)) all = FALSE;
  return all;
}

BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled) {
  return LoadBitmaps(up ? MAKEINTRESOURCEW(up) : nullptr, down ? MAKEINTRESOURCEW(down) : nullptr,
                     focus ? MAKEINTRESOURCEW(focus) : nullptr, disabled ? MAKEINTRESOURCEW(disabled) : nullptr);
}

BOOL CBitmapButton::AutoLoad(UINT id, CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  CString name;
  GetWindowText(name);
  // A caption of "OK" loads "OKU", "OKD", "OKF" and "OKX". The result is ignored because the up
  // bitmap alone is required, which the next check covers.
  LoadBitmaps(name + L"U", name + L"D", name + L"F", name + L"X");
  if (!m_bitmap.m_hObject) return FALSE;
  SizeToContent();
  return TRUE;
}

void CBitmapButton::SizeToContent() {
  BITMAP info{};
  if (!m_bitmap.m_hObject || !m_bitmap.GetBitmap(&info)) return;
  SetWindowPos(nullptr, -1, -1, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT item) {
  CBitmap* bitmap = &m_bitmap;
  UINT state = item->itemState;
  // The order sets the priority: a button both pressed and focused shows the pressed bitmap, or
  // the focus one if no pressed bitmap is loaded.
  if ((state & ODS_SELECTED) && m_bitmapSel.m_hObject)
    bitmap = &m_bitmapSel;
  else if ((state & ODS_FOCUS) && m_bitmapFocus.m_hObject)
    bitmap = &m_bitmapFocus;
  else if ((state & ODS_DISABLED) && m_bitmapDisabled.m_hObject)
    bitmap = &m_bitmapDisabled;
  if (!bitmap->m_hObject) return;
  CDC* dc = CDC::FromHandle(item->hDC);
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  CBitmap* old = memory.SelectObject(bitmap);
  CRect rect(item->rcItem);
  dc->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &memory, 0, 0, SRCCOPY);
  // GDI allows a bitmap in one memory DC at a time, so it must be deselected for the next drawing.
  memory.SelectObject(old);
}
