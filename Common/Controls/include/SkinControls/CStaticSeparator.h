// A separator line: a dark line over a light one, with every static style and border dropped.
#pragma once

#include <Mfc/AfxWin.h>

class CStaticSeparator : public CStatic {
 protected:
  void PreSubclassWindow() override;
  afx_msg void OnPaint();
  afx_msg void OnNcPaint();
  DECLARE_MESSAGE_MAP()
};
