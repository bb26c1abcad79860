// An arrow button of the panel scroll bar: while held it tells the bar to scroll (1025 up, 1026 down),
// at once, after 300 ms and then every 75 ms.
#pragma once

#include <Mfc/AfxWin.h>

class CMCScrollBarButton : public CButton {
 public:
  explicit CMCScrollBarButton(int kind) : m_nKind(kind) {}
  BOOL IsPressed() const { return m_bPressed; }

  int m_nKind;  // 0 up, 1 down
  COLORREF m_crArrow = RGB(0, 0, 0);
  UINT_PTR m_nTimer = 1024;

 protected:
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void Tell();
  void EndPress();
  BOOL m_bPressed = FALSE;
};
