// A label drawn with the control colours and font, its text aligned horizontally and vertically
// (0 near, 1 centre, 2 far).
#pragma once

#include <SkinControls/CBaseControl.h>

class CLabel : public TBaseControl<CStatic> {
 public:
  enum { AlignNear = 0, AlignCenter = 1, AlignFar = 2 };
  explicit CLabel(Gdiplus::ARGB back = 0xFF000000, Gdiplus::ARGB text = 0xFFFFFFFF) : TBaseControl<CStatic>(back, text) {}
  void SetAlignment(int horizontal, int vertical);

  int m_nHAlign = AlignNear;
  int m_nVAlign = AlignNear;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};
