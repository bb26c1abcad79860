#include <Mfc/CBitmapButton.h>

namespace {
BOOL LoadOne(CBitmap& bitmap, LPCTSTR name) {
  bitmap.DeleteObject();
  return name ? bitmap.LoadBitmap(name) : FALSE;
}
}  // namespace

BOOL CBitmapButton::LoadBitmaps(LPCTSTR up, LPCTSTR down, LPCTSTR focus, LPCTSTR disabled) {
  BOOL loaded = LoadOne(m_bitmap, up);
  LoadOne(m_bitmapSel, down);
  LoadOne(m_bitmapFocus, focus);
  LoadOne(m_bitmapDisabled, disabled);
  return loaded;
}

BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled) {
  return LoadBitmaps(up ? MAKEINTRESOURCEW(up) : nullptr, down ? MAKEINTRESOURCEW(down) : nullptr,
                     focus ? MAKEINTRESOURCEW(focus) : nullptr, disabled ? MAKEINTRESOURCEW(disabled) : nullptr);
}

BOOL CBitmapButton::AutoLoad(UINT id, CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  CString name;
  GetWindowText(name);
  if (!LoadBitmaps(name + L"U", name + L"D", name + L"F", name + L"X")) return FALSE;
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
  memory.SelectObject(old);
}
