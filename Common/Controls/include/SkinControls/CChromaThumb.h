// The square thumb of a chroma track; presses on it go to the track.
#pragma once

#include <Mfc/AfxWin.h>

class CChromaThumb : public CWnd {
 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()
};
