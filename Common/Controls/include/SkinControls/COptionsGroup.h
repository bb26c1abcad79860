// A group frame: a light line under a dark one around the client area, with a gap for the caption,
// centred or at one side.
#pragma once

#include <Mfc/AfxWin.h>

class COptionsGroup : public CStatic {
 public:
  void SetCentered(BOOL centered);
  BOOL m_bCentered = TRUE;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnNcPaint();
  afx_msg void OnUpdateUIState(UINT action, UINT element);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};
