// A static with its own text and background colours (answered to WM_CTLCOLOR) and, with SS_SUNKEN, a
// two-pixel sunken frame.
#pragma once

#include <Mfc/AfxWin.h>

class CCustomStatic : public CStatic {
 public:
  CCustomStatic();
  ~CCustomStatic() override;
  void SetTextColor(COLORREF colour);
  // Also replaces the background brush.
  void SetBackColor(COLORREF colour);

  COLORREF m_crText;
  COLORREF m_crBack;

 protected:
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  afx_msg void OnNcPaint();
  DECLARE_MESSAGE_MAP()

 private:
  HBRUSH m_hBrush;
};
