/*
 * Ties image list handles to C++ objects and builds lists from bitmap strips and icons. Attach and
 * Detach keep the handle map in step with m_hImageList, and wrappers made by FromHandle last until
 * the temporary maps are cleared. Since an image list takes an image and a mask, the icon version
 * of Add works the mask out by drawing the icon twice.
 */
#include <Mfc/AfxGlobals.h>
#include <Mfc/CImageList.h>

#include "HandleMap.h"
#include "ThreadState.h"

#include <vector>

namespace {
HandleMap<CImageList, HIMAGELIST>& Map() {
  static auto* map = new HandleMap<CImageList, HIMAGELIST>(
      [](HIMAGELIST list) {
        // Registered with each wrapper made; AfxAddTempMapCleanup ignores repeats.
        AfxAddTempMapCleanup(&CImageList::DeleteTempMap);
        CImageList* o = new CImageList;
        o->m_hImageList = list;
        return o;
      },
      [](CImageList* o) { o->m_hImageList = nullptr; });
  return *map;
}
}  // namespace

HIMAGELIST CImageList::GetSafeHandle() const {
  const CImageList* volatile self = this;
  return self ? self->m_hImageList : nullptr;
}

CImageList* PASCAL CImageList::FromHandle(HIMAGELIST list) { return Map().FromHandle(list); }

void PASCAL CImageList::DeleteTempMap() { Map().DeleteTemps(); }

BOOL CImageList::Attach(HIMAGELIST list) {
  if (!list || m_hImageList) return FALSE;
  m_hImageList = list;
  Map().SetPermanent(list, this);
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  if (list) Map().RemovePermanent(list, this);
  m_hImageList = nullptr;
  return list;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  return ImageList_Destroy(Detach());
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  CBitmap strip;
  if (!strip.LoadBitmap(bitmapId)) return FALSE;
  BITMAP info{};
  strip.GetBitmap(&info);
  if (cx <= 0 || info.bmWidth < cx) return FALSE;
  // Each image is cx wide and as high as the strip: a strip 100 pixels wide with cx 16 gives room
  // for 6 images.
  if (!Create(cx, info.bmHeight, ILC_COLOR32 | ILC_MASK, info.bmWidth / cx, grow)) return FALSE;
  if (Add(&strip, mask) < 0) {
    // An unfilled list is not left attached, so the object is empty again after the failure.
    DeleteImageList();
    return FALSE;
  }
  return TRUE;
}

int CImageList::Add(HICON icon) {
  int cx = 0, cy = 0;
  if (!icon || !ImageList_GetIconSize(m_hImageList, &cx, &cy) || cx <= 0 || cy <= 0) return -1;
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  // Made for the screen, because a new memory DC holds a monochrome bitmap and would give
  // monochrome bitmaps.
  HBITMAP onBlack = ::CreateCompatibleBitmap(screen, cx, cy);
  HBITMAP onWhite = ::CreateCompatibleBitmap(screen, cx, cy);
  HBITMAP mask = ::CreateCompatibleBitmap(screen, cx, cy);
  ::ReleaseDC(nullptr, screen);
  // The icon over black and over white: where the two differ, the background shows through.
  HGDIOBJ old = ::SelectObject(dc, onBlack);
  ::PatBlt(dc, 0, 0, cx, cy, BLACKNESS);
  ::DrawIconEx(dc, 0, 0, icon, cx, cy, 0, nullptr, DI_NORMAL);
  std::vector<COLORREF> black(static_cast<size_t>(cx * cy));
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) black[static_cast<size_t>(y * cx + x)] = ::GetPixel(dc, x, y);
  ::SelectObject(dc, onWhite);
  ::PatBlt(dc, 0, 0, cx, cy, WHITENESS);
  ::DrawIconEx(dc, 0, 0, icon, cx, cy, 0, nullptr, DI_NORMAL);
  std::vector<bool> clear(black.size());
  for (int y = 0; y < cy; ++y) {
    for (int x = 0; x < cx; ++x) {
      COLORREF w = ::GetPixel(dc, x, y), b = black[static_cast<size_t>(y * cx + x)];
      // A fully transparent pixel is 255 over white and 0 over black, a difference of 255, so it
      // counts as clear. An opaque one differs by 0. A pixel three quarters covered differs by
      // about 64 and stays opaque.
      int difference = (GetRValue(w) - GetRValue(b) + GetGValue(w) - GetGValue(b) + GetBValue(w) - GetBValue(b)) / 3;
      clear[static_cast<size_t>(y * cx + x)] = difference > 127;
    }
  }
  ::SelectObject(dc, mask);
  // White in the mask marks the transparent pixels. The image over black serves as the picture
  // because its transparent pixels are already black, as masked drawing needs.
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x)
      ::SetPixel(dc, x, y, clear[static_cast<size_t>(y * cx + x)] ? RGB(255, 255, 255) : RGB(0, 0, 0));
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  // The bitmaps are no longer selected into a DC here, and the list copies them, so they can be
  // deleted right after.
  int index = ImageList_Add(m_hImageList, onBlack, mask);
  ::DeleteObject(onBlack);
  ::DeleteObject(onWhite);
  ::DeleteObject(mask);
  return index;
}
