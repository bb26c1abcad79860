/*
 * Turns a static control into a plain two-colour bevelled line by dropping its other window
 * styles, painting the client edge and leaving the non-client area undrawn.
 */
#include <SkinControls/CStaticSeparator.h>
#include <SkinControls/SkinPaint.h>

BEGIN_MESSAGE_MAP(CStaticSeparator, CStatic)
  ON_WM_PAINT()
  ON_WM_NCPAINT()
END_MESSAGE_MAP()

void CStaticSeparator::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  ::SetWindowLongW(m_hWnd, GWL_STYLE, WS_CHILD | WS_VISIBLE);
}

void CStaticSeparator::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  skin::Draw3d(dc.m_hDC, r, RGB(0xA0, 0xA0, 0xA0), RGB(0xFF, 0xFF, 0xFF));
}

void CStaticSeparator::OnNcPaint() {}
