/*
 * Paints a slider's channel and thumb in chosen colours through the control's own custom-draw
 * notification, reflected back to it. The control first asks about the whole paint cycle, and only
 * the answer given there makes it ask again for each item; that second call does the drawing.
 * SetColors changes the shared colours and causes a repaint.
 */
#include <GdiPlus/GdiPlus.h>
#include <SkinControls/CMCSlider.h>
#include <SkinControls/SkinPaint.h>

BEGIN_MESSAGE_MAP(CMCSlider, CSliderCtrl)
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &CMCSlider::OnCustomDraw)
END_MESSAGE_MAP()

void CMCSlider::SetColors(COLORREF back, COLORREF thumb, COLORREF thumbPressed, COLORREF gradientEnd) {
  if (back == m_crBack && thumb == m_crThumb && thumbPressed == m_crThumbPressed && gradientEnd == m_crGradientEnd)
    return;
  m_crBack = back;
  m_crThumb = thumb;
  m_crThumbPressed = thumbPressed;
  m_crGradientEnd = gradientEnd;
  if (::IsWindow(m_hWnd)) Invalidate();
}

void CMCSlider::OnCustomDraw(NMHDR* header, LRESULT* result) {
  auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(header);
  *result = CDRF_DODEFAULT;
  if (cd->dwDrawStage == CDDS_PREPAINT) {
    *result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  // Tick marks keep the default drawing because *result is still CDRF_DODEFAULT here.
  if (cd->dwDrawStage != CDDS_ITEMPREPAINT || cd->dwItemSpec == TBCD_TICS) return;
  const RECT r = cd->rc;
  if (cd->dwItemSpec == TBCD_CHANNEL) {
    CRect client;
    GetClientRect(&client);
    skin::Fill(cd->hdc, client, m_crBack);
    if (GetStyle() & TBS_VERT) {
      const int x = (r.left + r.right) / 2;
      ::MoveToEx(cd->hdc, x, r.top, nullptr);
      ::LineTo(cd->hdc, x, r.bottom);
      skin::Line(cd->hdc, x + 1, r.top, x + 1, r.bottom, RGB(0xFF, 0xFF, 0xFF));
    } else {
      const int y = (r.top + r.bottom) / 2;
      ::MoveToEx(cd->hdc, r.left, y, nullptr);
      ::LineTo(cd->hdc, r.right, y);
      skin::Line(cd->hdc, r.left, y + 1, r.right, y + 1, RGB(0xFF, 0xFF, 0xFF));
    }
  } else {
    const COLORREF start = (cd->uItemState & CDIS_SELECTED) ? m_crThumbPressed : m_crThumb;
    Gdiplus::Graphics g(cd->hdc);
    // GDI+ outlines reach one pixel past the given width and height, so a thumb from 0 to 11 gets
    // w = 10 and its border stays on pixels 0 to 10.
    const int w = r.right - r.left - 1, h = r.bottom - r.top - 1;
    // The gradient ends 10 pixels below the thumb, so the bottom edge does not quite reach
    // m_crGradientEnd.
    Gdiplus::LinearGradientBrush fill(
        Gdiplus::Point(r.left, r.top), Gdiplus::Point(r.left, r.bottom + 10),
        Gdiplus::Color(GetRValue(start), GetGValue(start), GetBValue(start)),
        Gdiplus::Color(GetRValue(m_crGradientEnd), GetGValue(m_crGradientEnd), GetBValue(m_crGradientEnd)));
    g.FillRectangle(&fill, r.left, r.top, w, h);
    Gdiplus::Pen outline(Gdiplus::Color(255, 0, 0, 0));
    g.DrawRectangle(&outline, r.left, r.top, w, h);
  }
  *result = CDRF_SKIPDEFAULT;
}
