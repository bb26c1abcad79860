// An owner-drawn button showing one of up to four bitmaps: up, down (pressed), focused, disabled.
#pragma once

#include <Mfc/CButton.h>

class CBitmapButton : public CButton {
 public:
  // Resource names or ids (0: none); FALSE when one of them cannot be loaded (without the up bitmap
  // nothing else is loaded).
  BOOL LoadBitmaps(LPCTSTR up, LPCTSTR down = nullptr, LPCTSTR focus = nullptr, LPCTSTR disabled = nullptr);
  BOOL LoadBitmaps(UINT up, UINT down = 0, UINT focus = 0, UINT disabled = 0);
  // Subclasses the parent's button id and loads the bitmaps named after its caption with "U", "D", "F"
  // and "X" appended (only the up bitmap is needed); the button is sized to its up bitmap.
  BOOL AutoLoad(UINT id, CWnd* parent);
  // Makes the button as large as its up bitmap.
  void SizeToContent();
  void DrawItem(LPDRAWITEMSTRUCT item) override;

  CBitmap m_bitmap;
  CBitmap m_bitmapSel;
  CBitmap m_bitmapFocus;
  CBitmap m_bitmapDisabled;
};
