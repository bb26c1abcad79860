/*
 * Paints a spin button as a grey box with bevelled edges and a black triangle in each half,
 * leaving clicks and stepping to the base class.
 */
#include <SkinControls/CMCSpin.h>
#include <SkinControls/SkinPaint.h>

BEGIN_MESSAGE_MAP(CMCSpin, CSpinButtonCtrl)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CMCSpin::OnPaint() {
  CPaintDC paint(this);
  HDC dc = paint.m_hDC;
  CRect r;
  GetClientRect(&r);
  // Integer halving gives the odd row to the lower part: a height of 21 splits into 10 and 11.
  const RECT upper{r.left, r.top, r.right, r.top + r.Height() / 2};
  const RECT lower{r.left, upper.bottom, r.right, r.bottom};
  skin::Fill(dc, r, RGB(0x5A, 0x5A, 0x5A));
  skin::Draw3d(dc, upper, RGB(0, 0, 0), RGB(0x78, 0x78, 0x78));
  skin::Frame(dc, r, RGB(0, 0, 0));
  skin::Draw3d(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, RGB(0xB2, 0xB2, 0xB2), RGB(0x51, 0x51, 0x51));
  skin::Triangle(dc, upper, 8, 4, true, RGB(0, 0, 0));
  skin::Triangle(dc, lower, 8, 4, false, RGB(0, 0, 0));
}
