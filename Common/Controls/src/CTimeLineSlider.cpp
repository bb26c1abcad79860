/*
 * Shows a grey triangle pointing right and hands mouse presses on it to the parent, which receives
 * them in its own client coordinates.
 */
#include <SkinControls/CTimeLineSlider.h>
#include <SkinControls/SkinPaint.h>

BEGIN_MESSAGE_MAP(CTimeLineSlider, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

BOOL CTimeLineSlider::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  skin::RegisterControlClass(L"TimeLineSliderCtrl", nullptr);
  if (!CWnd::Create(L"TimeLineSliderCtrl", L"", style, rect, parent, id)) return FALSE;
  CRect r;
  GetClientRect(&r);
  const POINT corners[3] = {{0, 0}, {r.right, r.bottom / 2}, {0, r.bottom}};
  // The window owns the region once this call succeeds, so the handle must not be deleted or
  // reused afterwards.
  SetWindowRgn(::CreatePolygonRgn(corners, 3, WINDING), FALSE);
  return TRUE;
}

BOOL CTimeLineSlider::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  skin::Fill(dc->m_hDC, r, RGB(0x78, 0x78, 0x78));
  return TRUE;
}

void CTimeLineSlider::OnLButtonDown(UINT flags, CPoint point) {
  MapWindowPoints(GetParent(), &point, 1);
  GetParent()->SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}
