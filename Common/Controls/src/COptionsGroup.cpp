/*
 * Draws a group box frame whose top line breaks around the caption. OnPaint does all of the
 * drawing, while the erase and non-client handlers do nothing, so the area inside the frame is
 * left as it is. A change of keyboard cues or of centring only invalidates the window and leads
 * back to OnPaint.
 */
#include <SkinControls/COptionsGroup.h>
#include <SkinControls/SkinPaint.h>

BEGIN_MESSAGE_MAP(COptionsGroup, CStatic)
  ON_WM_ERASEBKGND()
  ON_WM_NCPAINT()
  ON_WM_UPDATEUISTATE()
  ON_WM_PAINT()
END_MESSAGE_MAP()

void COptionsGroup::SetCentered(BOOL centered) {
  m_bCentered = centered;
  if (::IsWindow(m_hWnd)) Invalidate(TRUE);
}

BOOL COptionsGroup::OnEraseBkgnd(CDC*) { return TRUE; }
void COptionsGroup::OnNcPaint() {}
void COptionsGroup::OnUpdateUIState(UINT, UINT) { Invalidate(TRUE); }

void COptionsGroup::OnPaint() {
  CPaintDC paint(this);
  HDC dc = paint.m_hDC;
  CRect client;
  GetClientRect(&client);
  CString caption;
  GetWindowText(caption);
  HGDIOBJ oldFont = nullptr;
  if (CFont* font = GetFont(); font && font->GetSafeHandle()) oldFont = ::SelectObject(dc, font->GetSafeHandle());
  SIZE size{};
  // An empty caption is measured with a sample word, since the text height still sets how far down
  // the top line runs.
  const CString measured = caption.IsEmpty() ? CString(L"text") : caption;
  ::GetTextExtentPoint32W(dc, measured.GetString(), measured.GetLength(), &size);
  const int width = caption.IsEmpty() ? 0 : size.cx;
  CRect box(0, client.top, width, client.top + size.cy);
  // A 60 pixel caption in a 200 pixel client moves right by (200 - 60) / 2 = 70.
  if (m_bCentered) box.OffsetRect((client.Width() - width) / 2, 0);
  else if (GetStyle() & 0x1000) box.OffsetRect(client.right - 8 - width, 0);
  else box.OffsetRect(client.left + 12, 0);
  const int y = client.top + size.cy / 2;
  const bool gap = !caption.IsEmpty();
  auto path = [&](int lineY, int startX, int gapFrom, int gapTo, COLORREF colour, int width) {
    HPEN pen = ::CreatePen(PS_SOLID, width, colour);
    HGDIOBJ old = ::SelectObject(dc, pen);
    ::MoveToEx(dc, startX, lineY, nullptr);
    if (gap) {
      ::LineTo(dc, gapFrom, lineY);
      ::MoveToEx(dc, gapTo, lineY, nullptr);
    }
    ::LineTo(dc, client.right - 1, lineY);
    ::LineTo(dc, client.right - 1, client.bottom - 1);
    ::LineTo(dc, client.left, client.bottom - 1);
    ::LineTo(dc, client.left, lineY);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
  };
  // The white line goes first, 2 wide and one pixel lower, so that the dark line drawn over it
  // leaves a light edge.
  path(y + 1, client.left, box.left - 6, box.right + 4, RGB(0xFF, 0xFF, 0xFF), 2);
  path(y, client.left - 1, box.left - 5, box.right + 4, RGB(0x0A, 0x0A, 0x0A), 1);
  if (gap) {
    ::SetBkMode(dc, TRANSPARENT);
    ::DrawTextW(dc, caption.GetString(), caption.GetLength(), &box, DT_SINGLELINE | DT_NOPREFIX);
  }
  if (oldFont) ::SelectObject(dc, oldFont);
}
