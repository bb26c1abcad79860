/*
 * Paints the progress as a solid blue strip from the left edge, its width being the position's
 * share of the range.
 */
#include <GdiPlus/GdiPlus.h>
#include <SkinControls/CMCProgress.h>

#include <algorithm>

BEGIN_MESSAGE_MAP(CMCProgress, CProgressCtrl)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

int CMCProgress::FilledWidth(int pos, int lower, int upper, int width) {
  if (upper <= lower || width <= 0) return 0;
  // The position is clamped into the range first, and long long keeps the product from
  // overflowing. Position 25 in 0 to 100 on 200 pixels gives 50.
  const long long part = static_cast<long long>(std::clamp(pos, lower, upper) - lower) * width / (upper - lower);
  return static_cast<int>(part);
}

BOOL CMCProgress::OnEraseBkgnd(CDC*) { return TRUE; }

void CMCProgress::OnPaint() {
  CPaintDC paint(this);
  CRect r;
  GetClientRect(&r);
  int lower = 0, upper = 0;
  GetRange(lower, upper);
  const int width = FilledWidth(GetPos(), lower, upper, r.Width());
  if (width <= 0) return;
  Gdiplus::Graphics g(paint.m_hDC);
  Gdiplus::SolidBrush blue(Gdiplus::Color(0xFF0000FF));
  g.FillRectangle(&blue, r.left, r.top, width, r.Height());
}
