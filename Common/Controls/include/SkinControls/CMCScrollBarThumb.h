// The thumb of the panel scroll bar: while dragged it reports the mouse's travel since the press to the
// bar every 50 ms (1027).
#pragma once

#include <Mfc/AfxWin.h>

class CMCScrollBar;

class CMCScrollBarThumb : public CButton {
 public:
  BOOL IsDragging() const { return m_bDragging; }
  CMCScrollBar* m_pBar = nullptr;

 protected:
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  BOOL m_bDragging = FALSE;
  POINT m_ptPress{0, 0};
  POINT m_ptLatest{0, 0};
};
