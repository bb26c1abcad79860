/*
 * Draws a pane's header: a stretched background bitmap, an expand or collapse sign, and the
 * caption. The bitmap is loaded at the first paint and kept until the destructor deletes it.
 */
#include <SkinControls/CHeaderBtn.h>
#include <SkinControls/SkinPaint.h>

CHeaderBtn::~CHeaderBtn() {
  if (m_hBackground) ::DeleteObject(m_hBackground);
}

void CHeaderBtn::DrawItem(LPDRAWITEMSTRUCT item) {
  CClientDC dc(this);
  const RECT r = item->rcItem;
  if (!m_hBackground) m_hBackground = skin::LoadSkinBitmap(kImage);
  // Without a bitmap the sign and caption are still drawn, and the next paint tries the load
  // again.
  if (m_hBackground) {
    BITMAP info{};
    ::GetObjectW(m_hBackground, sizeof(info), &info);
    HDC memory = ::CreateCompatibleDC(dc.m_hDC);
    HGDIOBJ old = ::SelectObject(memory, m_hBackground);
    ::StretchBlt(dc.m_hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, info.bmWidth,
                 info.bmHeight, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
  }
  ::SetBkMode(dc.m_hDC, TRANSPARENT);
  HGDIOBJ oldFont = nullptr;
  if (CFont* font = GetFont(); font && font->GetSafeHandle()) oldFont = ::SelectObject(dc.m_hDC, font->GetSafeHandle());
  skin::Line(dc.m_hDC, r.left + 3, r.top + 9, r.left + 10, r.top + 9, RGB(0, 0, 0));
  // The upright stroke crosses the level one at (6, 9), making a plus while collapsed; expanded
  // leaves a minus. DrawItem reads m_bExpanded afresh, so a change shows at the next repaint.
  if (!m_bExpanded) skin::Line(dc.m_hDC, r.left + 6, r.top + 6, r.left + 6, r.top + 13, RGB(0, 0, 0));
  CString caption;
  GetWindowText(caption);
  ::TextOutW(dc.m_hDC, r.left + 20, r.top + 2, caption.GetString(), caption.GetLength());
  if (oldFont) ::SelectObject(dc.m_hDC, oldFont);
}
