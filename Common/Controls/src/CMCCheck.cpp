/*
 * Draws a button as a round check mark with a caption beside it. The check state lives in
 * m_nCheck, not in the system button, so SetCheck stores it and invalidates the mark, and DrawItem
 * turns it into a dot. Both take the mark's place from GetBoxRect.
 */
#include <GdiPlus/GdiPlus.h>
#include <SkinControls/CMCCheck.h>
#include <SkinControls/SkinPaint.h>

BEGIN_MESSAGE_MAP(CMCCheck, CButton)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CMCCheck::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  // The button types share one masked field, so the old type is cleared before owner draw is set.
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

void CMCCheck::SetCheck(int check) {
  if (check == m_nCheck) return;
  m_nCheck = check;
  // The state can be set before the window exists; the first drawing then picks it up.
  if (!::IsWindow(m_hWnd)) return;
  RECT box;
  GetBoxRect(&box);
  InvalidateRect(&box, FALSE);
}

// The box is a square 4 pixels less than the client height: a height of 20 gives top 2, bottom 18
// and a width of 16.
void CMCCheck::GetBoxRect(RECT* rect) const {
  CRect r;
  GetClientRect(&r);
  r.top += 2;
  r.bottom -= 2;
  r.right = r.left + r.Height();
  *rect = r;
}

BOOL CMCCheck::OnEraseBkgnd(CDC*) { return TRUE; }

void CMCCheck::DrawItem(LPDRAWITEMSTRUCT item) {
  HDC dc = item->hDC;
  skin::Fill(dc, item->rcItem, RGB(0x5A, 0x5A, 0x5A));
  RECT box;
  GetBoxRect(&box);
  const bool enabled = IsWindowEnabled();
  {
    Gdiplus::Graphics g(dc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    const int size = box.bottom - box.top;
    Gdiplus::SolidBrush ring(Gdiplus::Color(0xFF3C3C3C));
    Gdiplus::SolidBrush face(Gdiplus::Color(enabled ? 0xFF787878 : 0xFFA09898));
    g.FillEllipse(&ring, box.left, box.top, size, size);
    g.FillEllipse(&face, box.left + 1, box.top + 1, size - 2, size - 2);
    if (m_nCheck) g.FillEllipse(&ring, box.left + size / 2 - 3, box.top + size / 2 - 3, 6, 6);
    CString caption;
    GetWindowText(caption);
    if (!caption.IsEmpty()) {
      if (CFont* font = GetFont(); font && font->GetSafeHandle()) ::SelectObject(dc, font->GetSafeHandle());
      // This constructor takes over the font selected in the device context, so the selection must
      // come before it.
      Gdiplus::Font text(dc);
      Gdiplus::SolidBrush colour(Gdiplus::Color(enabled ? 0xFFFFFFFF : 0xFFA09898));
      g.DrawString(caption.GetString(), caption.GetLength(), &text,
                   Gdiplus::PointF(static_cast<Gdiplus::REAL>(box.right + item->rcItem.left + 3),
                                   static_cast<Gdiplus::REAL>(box.top)),
                   &colour);
    }
  }
}
