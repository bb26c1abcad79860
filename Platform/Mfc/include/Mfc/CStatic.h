// A static control ("Static"); owner-drawn statics draw in DrawItem.
#pragma once

#include <Mfc/CWnd.h>

// Wraps the Win32 static control, whose text, bitmap or icon is set and read by STM_ messages.
// Derived classes override DrawItem to paint an owner-drawn one.
class CStatic : public CWnd {
 public:
  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
    return CWnd::Create(WC_STATICW, text, style, rect, parent, id);
  }
  // Returns the bitmap shown before, which gives the caller the chance to delete it.
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
  HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }

  // Draws nothing by default; the cast just marks the parameter as used.
  virtual void DrawItem(LPDRAWITEMSTRUCT item) { (void)item; }
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
