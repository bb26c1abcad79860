// The time line's horizontal scroll bar: it moves its own thumb when used; the ruler does not scroll.
#pragma once

#include <Mfc/AfxWin.h>

class CTimeLineScrollBar : public CScrollBar {
 protected:
  afx_msg void HScroll(UINT code, UINT pos);
  DECLARE_MESSAGE_MAP()
};
