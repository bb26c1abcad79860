/*
 * Paints a static text itself, background and text in one pass, aligned by two settings that may
 * change at run time. Setting the text or the alignment leads to a repaint, and OnPaint reads the
 * text from the window again.
 */
#include <SkinControls/CLabel.h>

namespace {
Gdiplus::StringAlignment Alignment(int value) {
  return value == CLabel::AlignCenter ? Gdiplus::StringAlignmentCenter
         : value == CLabel::AlignFar  ? Gdiplus::StringAlignmentFar
                                      : Gdiplus::StringAlignmentNear;
}
}  // namespace

BEGIN_MESSAGE_MAP(CLabel, CStatic)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_MESSAGE(WM_SETTEXT, &CLabel::OnSetText)
END_MESSAGE_MAP()

void CLabel::SetAlignment(int horizontal, int vertical) {
  m_nHAlign = horizontal;
  m_nVAlign = vertical;
  Redraw(FALSE);
}

BOOL CLabel::OnEraseBkgnd(CDC*) { return TRUE; }

LRESULT CLabel::OnSetText(WPARAM, LPARAM) {
  // The default handling has to store the new text first, since the repaint asks the window for
  // it.
  LRESULT result = Default();
  Invalidate(FALSE);
  return result;
}

void CLabel::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  Gdiplus::Graphics g(paint.m_hDC);
  // The OR sets the alpha byte to 255. The fill must be opaque because OnEraseBkgnd leaves the old
  // pixels in place.
  Gdiplus::SolidBrush back{Gdiplus::Color(m_crBack | 0xFF000000)};
  g.FillRectangle(&back, 0, 0, client.Width(), client.Height());
  CString text;
  GetWindowText(text);
  if (text.IsEmpty() || !m_pFont) return;
  Gdiplus::StringFormat format;
  format.SetAlignment(Alignment(m_nHAlign));
  format.SetLineAlignment(Alignment(m_nVAlign));
  Gdiplus::SolidBrush brush{Gdiplus::Color(m_crText)};
  Gdiplus::RectF box(0, 0, static_cast<Gdiplus::REAL>(client.Width()), static_cast<Gdiplus::REAL>(client.Height()));
  g.DrawString(text.GetString(), text.GetLength(), m_pFont, box, &format, &brush);
}
