// A track bar painted in the library's colours through custom draw; its behaviour is the common control's.
#pragma once

#include <Mfc/AfxCmn.h>

class CMCSlider : public CSliderCtrl {
 public:
  void SetColors(COLORREF back, COLORREF thumb, COLORREF thumbPressed, COLORREF gradientEnd);

  COLORREF m_crBack = RGB(0x5A, 0x5A, 0x5A);
  COLORREF m_crThumb = RGB(0x78, 0x78, 0x78);
  COLORREF m_crThumbPressed = RGB(0x96, 0x96, 0x96);
  COLORREF m_crGradientEnd = RGB(0xFF, 0xFF, 0xFF);

 protected:
  afx_msg void OnCustomDraw(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()
};
