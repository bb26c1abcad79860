// A progress bar drawn as a blue stretch from the left edge; its behaviour is the common control's.
#pragma once

#include <Mfc/AfxCmn.h>

class CMCProgress : public CProgressCtrl {
 public:
  // Width of the blue stretch for a client width: (position - lower) of (upper - lower), 0 for an empty
  // range, never beyond the client width.
  static int FilledWidth(int pos, int lower, int upper, int width);

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};
