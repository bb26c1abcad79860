// The triangular thumb of the time line ("TimeLineSliderCtrl"); a press on it reaches the time line.
#pragma once

#include <Mfc/AfxWin.h>

class CTimeLineSlider : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()
};
