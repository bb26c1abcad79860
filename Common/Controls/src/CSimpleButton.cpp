/*
 * Chooses a flat button's colours by state and paints face, caption and border in that order.
 * Colors makes the choice, FillFace applies the background and hands the text colour on, and
 * DrawCaption places the text inside TextBox. The colour setters store their values and ask for a
 * repaint if the window already exists.
 */
#include <SkinControls/CSimpleButton.h>

// Hovering counts as visible only if it would change a pixel: a different text colour does not
// matter while the caption is empty.
BOOL CSimpleButton::HasHotLook() {
  return m_bHotColors && (m_crHotBack != m_crBack || (m_crHotText != m_crText && !Caption().IsEmpty()));
}

BOOL CSimpleButton::HasPressedLook() {
  return m_bPressedColors && (m_crPressedBack != m_crBack || (m_crPressedText != m_crText && !Caption().IsEmpty()));
}

// Unlike hot and pressed, the disabled colours have no switch of their own.
BOOL CSimpleButton::HasDisabledLook() {
  return m_crBackDisabled != m_crBack || (m_crTextDisabled != m_crText && !Caption().IsEmpty());
}

void CSimpleButton::Repaint() {
  if (::IsWindow(m_hWnd)) Invalidate(FALSE);
}

void CSimpleButton::SetHotColors(Gdiplus::ARGB back, Gdiplus::ARGB text, BOOL enabled) {
  m_crHotBack = back;
  m_crHotText = text;
  m_bHotColors = enabled;
  Repaint();
}

void CSimpleButton::SetPressedColors(Gdiplus::ARGB back, Gdiplus::ARGB text, BOOL enabled) {
  m_crPressedBack = back;
  m_crPressedText = text;
  m_bPressedColors = enabled;
  Repaint();
}

void CSimpleButton::SetDisabledColors(Gdiplus::ARGB back, Gdiplus::ARGB text) {
  m_crBackDisabled = back;
  m_crTextDisabled = text;
  Repaint();
}

// Disabled wins over pressed, and pressed over hot. A state whose colours are switched off falls
// through, so a pressed button under the mouse can still show the hot colours.
void CSimpleButton::Colors(BOOL enabled, BOOL hot, BOOL pressed, Gdiplus::ARGB* back, Gdiplus::ARGB* text) const {
  if (!enabled) {
    *back = m_crBackDisabled;
    *text = m_crTextDisabled;
  } else if (pressed && m_bPressedColors) {
    *back = m_crPressedBack;
    *text = m_crPressedText;
  } else if (hot && m_bHotColors) {
    *back = m_crHotBack;
    *text = m_crHotText;
  } else {
    *back = m_crBack;
    *text = m_crText;
  }
}

Gdiplus::RectF CSimpleButton::TextBox() const {
  CRect r;
  GetClientRect(&r);
  // With a border of 1 and a text margin of 4, dx is 6 and a client width of 100 leaves 88 for
  // text.
  const int dx = m_nBorderWidth + m_nTextMargin + 1, dy = m_nBorderWidth + m_nLineMargin + 1;
  return Gdiplus::RectF(static_cast<Gdiplus::REAL>(r.left + dx), static_cast<Gdiplus::REAL>(r.top + dy),
                        static_cast<Gdiplus::REAL>(r.Width() - 2 * dx), static_cast<Gdiplus::REAL>(r.Height() - 2 * dy));
}

void CSimpleButton::DrawCaption(Gdiplus::Graphics& g, const CString& caption, const Gdiplus::Font* font,
                                Gdiplus::ARGB colour, const Gdiplus::RectF& box) const {
  if (caption.IsEmpty() || !font) return;
  Gdiplus::StringFormat format;
  format.SetAlignment(m_nTextAlign);
  format.SetLineAlignment(m_nLineAlign);
  Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
  g.DrawString(caption.GetString(), caption.GetLength(), font, box, &format, &brush);
}

Gdiplus::ARGB CSimpleButton::FillFace(Gdiplus::Graphics& g, BOOL enabled, BOOL hot, BOOL pressed) {
  Gdiplus::ARGB back, text;
  Colors(enabled, hot, pressed, &back, &text);
  CRect r;
  GetClientRect(&r);
  Gdiplus::SolidBrush face{Gdiplus::Color(back)};
  g.FillRectangle(&face, r.left, r.top, r.Width(), r.Height());
  return text;
}

void CSimpleButton::Paint(Gdiplus::Graphics& g, BOOL enabled, BOOL hot, BOOL pressed) {
  const Gdiplus::ARGB text = FillFace(g, enabled, hot, pressed);
  DrawCaption(g, Caption(), m_pFont, text, TextBox());
  DrawBorder(g);
}
