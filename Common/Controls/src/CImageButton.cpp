/*
 * Fills a background, draws the bitmap for the button's state inside the border and then the
 * border itself. SetImages loads the slots that Paint reads later. The normal image stands in for
 * a state that has none.
 */
#include <SkinControls/CImageButton.h>

BOOL CImageButton::SetImages(UINT normal, UINT hot, UINT pressed, UINT disabled) {
  BOOL any = FALSE;
  const std::pair<UINT, int> slots[] = {{normal, kNormal}, {hot, kHot}, {pressed, kPressed}, {disabled, kDisabled}};
  for (const auto& [id, slot] : slots)
    if (id && SetImage(slot, LoadImage(id))) any = TRUE;
  return any;
}

void CImageButton::Paint(Gdiplus::Graphics& g, BOOL enabled, BOOL hot, BOOL pressed) {
  CRect r;
  GetClientRect(&r);
  Gdiplus::SolidBrush back{Gdiplus::Color(m_crBack)};
  g.FillRectangle(&back, r.left, r.top, r.Width(), r.Height());
  Gdiplus::Bitmap* image = GetImage(kNormal);
  if (enabled) {
    if (pressed && GetImage(kPressed)) image = GetImage(kPressed);
    if (hot && GetImage(kHot)) image = GetImage(kHot);
  } else if (GetImage(kDisabled)) {
    image = GetImage(kDisabled);
  }
  if (image) {
    // The image is stretched to the inside of the border: with a border of 2, a client of 100 by
    // 30 leaves 96 by 26.
    const int b = m_nBorderWidth;
    g.DrawImage(image, r.left + b, r.top + b, r.Width() - 2 * b, r.Height() - 2 * b);
  }
  DrawBorder(g);
}
