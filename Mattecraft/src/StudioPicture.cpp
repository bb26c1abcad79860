/*
 * Paints the picture from filled rectangles and two fonts, placing everything relative to the
 * given rectangle so that windows of different sizes can use it.
 */
#include "StudioPicture.h"

#include <algorithm>

#include "Version.h"

void DrawStudioPicture(CDC& dc, const CRect& r, int titlePoints, int floorHeight, const std::wstring& lines,
                       CPoint linesAt, int linePoints) {
  // Dark grey walls lit from above, over a key-green floor band.
  dc.FillSolidRect(&r, RGB(0x5A, 0x5A, 0x5A));
  // Forty bands of a eightieth of the height cover the upper half: a height of 320 gives bands of
  // 4 pixels, 160 in all. Below 80 pixels the minimum of 1 applies.
  const int bandHeight = std::max<int>(r.Height() / 80, 1);
  for (int i = 0; i < 40; ++i) {
    int c = 0x3C + i;
    CRect band(r.left, r.top + i * bandHeight, r.right, r.top + (i + 1) * bandHeight);
    dc.FillSolidRect(&band, RGB(c, c, c + 8));
  }
  CRect floor(r.left, r.bottom - floorHeight, r.right, r.bottom);
  dc.FillSolidRect(&floor, RGB(0x10, 0xB0, 0x40));
  CFont title;
  title.CreatePointFont(titlePoints, L"Arial");
  CFont* old = dc.SelectObject(&title);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  CRect text(r.left, r.top + r.Height() / 5, r.right, r.top + r.Height() * 7 / 15);
  dc.DrawText(L"mattecraft", -1, &text, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  CFont font;
  font.CreatePointFont(linePoints, L"Courier New");
  dc.SelectObject(&font);
  int y = linesAt.y;
  for (size_t start = 0; start < lines.size();) {
    size_t end = lines.find(L'\n', start);
    if (end == std::wstring::npos) end = lines.size();
    dc.TextOut(r.left + linesAt.x, r.top + y, lines.c_str() + start, static_cast<int>(end - start));
    // Font sizes are in tenths of a point, so 110 moves the next line down by 11 + 4 = 15 pixels.
    y += linePoints / 10 + 4;
    start = end + 1;
  }
  // Both fonts are local and are deleted on return, so neither may still be selected in the device
  // context by then.
  dc.SelectObject(old);
}

std::wstring VersionLine() {
  std::string text = CVersion::GetVersionText();
  return std::wstring(text.begin(), text.end());
}
