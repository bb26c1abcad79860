// The window that holds the task bar's dialog and its scroll bar ("XPFRAME"): grey, and the wheel over it
// scrolls the bar.
#pragma once

#include <Mfc/AfxWin.h>

class CMCScrollBar;

class FrameWindow : public CWnd {
 public:
  CMCScrollBar* m_pScrollBar = nullptr;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  DECLARE_MESSAGE_MAP()
};
