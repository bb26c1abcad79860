/*
 * Supplies the drawing, font, bitmap and window class helpers shared by the skinned controls. The
 * shapes are built from Fill, which creates and deletes its own brush, so callers have no GDI
 * objects to look after there. Fonts from MakeFont and bitmaps from LoadSkinBitmap belong to the
 * caller.
 */
#include <SkinControls/CBaseControl.h>
#include <SkinControls/CImageSupport.h>
#include <SkinControls/SkinPaint.h>

#include <algorithm>
#include <memory>

namespace skin {

// Falls back to the generic sans serif family when the wanted one is missing or cannot supply the
// style.
Gdiplus::Font* MakeFont(const WCHAR* family, Gdiplus::REAL size, INT style) {
  Gdiplus::FontFamily wanted(family);
  if (wanted.GetLastStatus() == Gdiplus::Ok) {
    auto* font = new Gdiplus::Font(&wanted, size, style, Gdiplus::UnitPoint);
    if (font->GetLastStatus() == Gdiplus::Ok) return font;
    delete font;
  }
  return new Gdiplus::Font(Gdiplus::FontFamily::GenericSansSerif(), size, style, Gdiplus::UnitPoint);
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &r, brush);
  ::DeleteObject(brush);
}

void Frame(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FrameRect(dc, &r, brush);
  ::DeleteObject(brush);
}

// FillRect leaves out the right and bottom edges, so each strip is one pixel thick. In a 10 by 10
// box at 0 the light strips end at 8, which leaves the top-right and bottom-left corners to
// bottomRight.
void Draw3d(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  Fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

// Builds the shape row by row from the tip. Width 8 and height 4 give insets 3, 2, 1 and 0, so
// rows of 2, 4, 6 and 8 pixels; for down the same rows are placed from the bottom up.
void Triangle(HDC dc, const RECT& r, int width, int height, bool up, COLORREF colour) {
  const int left = (r.left + r.right - width) / 2, top = (r.top + r.bottom - height) / 2;
  for (int i = 0; i < height; ++i) {
    const int row = up ? top + i : top + height - 1 - i;
    const int inset = (height - 1 - i) * width / (2 * height);
    Fill(dc, RECT{left + inset, row, left + width - inset, row + 1}, colour);
  }
}

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour, int width) {
  // The old pen is selected back before deletion, because a pen still selected in a device context
  // cannot be deleted.
  HPEN pen = ::CreatePen(PS_SOLID, width, colour);
  HGDIOBJ old = ::SelectObject(dc, pen);
  ::MoveToEx(dc, x1, y1, nullptr);
  ::LineTo(dc, x2, y2);
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
}

void Face(HDC dc, const RECT& r, COLORREF fill) {
  Fill(dc, r, fill);
  Frame(dc, r, RGB(0, 0, 0));
  Draw3d(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, RGB(0xB2, 0xB2, 0xB2), RGB(0x51, 0x51, 0x51));
}

// Tries a plain bitmap resource first, then the image loader. Returns null if both fail.
HBITMAP LoadSkinBitmap(UINT id) {
  if (HBITMAP bitmap = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id))) return bitmap;
  std::unique_ptr<Gdiplus::Bitmap> image(CImageSupport<CWnd>::LoadImage(MAKEINTRESOURCEW(id)));
  HBITMAP bitmap = nullptr;
  if (image) image->GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &bitmap);
  return bitmap;
}

// When a main window exists the parent is not consulted, even if the main window has no font. The
// font is borrowed and may be a temporary MFC object, so use it at once and do not delete it.
CFont* MainWindowFont(CWnd* parent) {
  CWnd* main = AfxGetMainWnd();
  CFont* font = main && ::IsWindow(main->GetSafeHwnd()) ? main->GetFont() : (parent ? parent->GetFont() : nullptr);
  return font && font->GetSafeHandle() ? font : nullptr;
}

// Takes over the brush. The first registration of a name wins: a later call with another colour or
// style changes nothing.
BOOL RegisterControlClass(LPCWSTR name, HBRUSH background, UINT style) {
  WNDCLASSEXW existing{sizeof(existing)};
  if (::GetClassInfoExW(nullptr, name, &existing)) {
    // The comparison keeps a brush that the registered class is using from being deleted.
    if (background && background != existing.hbrBackground) ::DeleteObject(background);
    return TRUE;
  }
  WNDCLASS wc{};
  wc.style = style | CS_GLOBALCLASS;
  // MFC subclasses the window as it is created, so messages still reach the message map of the
  // control.
  wc.lpfnWndProc = &::DefWindowProcW;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  return AfxRegisterClass(&wc);
}

}  // namespace skin
