// An up-down control painted in the library's colours.
#pragma once

#include <Mfc/AfxCmn.h>

class CMCSpin : public CSpinButtonCtrl {
 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};
