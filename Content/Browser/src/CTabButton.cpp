/*
 * Draws a slanted tab and reports its clicks to the owner. SetShape builds two polygons from the
 * current client size: the outer one clips the window, the inner one stays in m_hInner for Paint,
 * so a resized tab needs the call again. Paint fills the outer shape with the border colour and
 * the inner one with the state's colour, which leaves a rim. If the owner accepts a click, the
 * button disables itself.
 */
#include "CTabButton.h"

#include "BrowserMessages.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CTabButton, CButton)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, &CTabButton::OnClicked)
END_MESSAGE_MAP()

CTabButton::CTabButton() : CSimpleButton(0xFF646464, 0xFFFFFFFF) {
  SetDisabledColors(0xFFB4B4B4, 0xFFFFFFFF);
  SetHotColors(0xFF8C8C8C, 0xFFFFFFFF, TRUE);
  SetPressedColors(0xFF787878, 0xFFFFFFFF, TRUE);
}

CTabButton::~CTabButton() {
  if (m_hInner) ::DeleteObject(m_hInner);
}

void CTabButton::SetShape(BOOL first) {
  CRect c;
  GetClientRect(&c);
  const LONG L = c.left, T = c.top, R = c.right, B = c.bottom, H = B - T;
  POINT outer[4], inner[4];
  if (first) {
    // With a client area of 90 by 23, H is 23 and the right edge runs from (67, 0) to (90, 23).
    POINT o[4] = {{L, T}, {R - H, T}, {R, B}, {L, B}};
    POINT i[4] = {{L + 2, T + 2}, {R - H - 1, T + 2}, {R - 5, B - 2}, {L + 2, B - 2}};
    std::copy(o, o + 4, outer);
    std::copy(i, i + 4, inner);
  } else {
    POINT o[4] = {{L, T}, {R - H, T}, {R, B}, {L + H, B}};
    POINT i[4] = {{L + 6, T + 2}, {R - H - 1, T + 2}, {R - 5, B - 2}, {L + H + 2, B - 2}};
    std::copy(o, o + 4, outer);
    std::copy(i, i + 4, inner);
  }
  // The system owns the outer region once it is set; the inner one remains ours to delete.
  SetWindowRgn(::CreatePolygonRgn(outer, 4, WINDING), TRUE);
  if (m_hInner) ::DeleteObject(m_hInner);
  m_hInner = ::CreatePolygonRgn(inner, 4, WINDING);
}

void CTabButton::Paint(Gdiplus::Graphics& g, BOOL enabled, BOOL hot, BOOL pressed) {
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::ARGB fill, text;
  Colors(enabled, hot, pressed, &fill, &text);
  HRGN window = ::CreateRectRgn(0, 0, 0, 0);
  Gdiplus::SolidBrush border{Gdiplus::Color(kBorder)};
  // GetWindowRgn copies into an existing region, hence the empty one above; ERROR means that no
  // region is set.
  if (GetWindowRgn(window) != ERROR) {
    Gdiplus::Region outer(window);
    g.FillRegion(&border, &outer);
  } else {
    CRect c;
    GetClientRect(&c);
    g.FillRectangle(&border, 0, 0, c.Width(), c.Height());
  }
  ::DeleteObject(window);
  if (m_hInner) {
    Gdiplus::SolidBrush face{Gdiplus::Color(fill)};
    Gdiplus::Region inner(m_hInner);
    g.FillRegion(&face, &inner);
  }
  CRect c;
  GetClientRect(&c);
  c.DeflateRect(1, 1);
  DrawCaption(g, Caption(), m_pFont, text,
              Gdiplus::RectF(static_cast<Gdiplus::REAL>(c.left), static_cast<Gdiplus::REAL>(c.top),
                             static_cast<Gdiplus::REAL>(c.Width()), static_cast<Gdiplus::REAL>(c.Height())));
}

BOOL CTabButton::OnClicked() {
  if (NotifyOwner(WM_TAB_SELECTED, 0)) EnableWindow(FALSE);
  // Handled here: the tab's id is also a View command of the owner.
  return TRUE;
}
