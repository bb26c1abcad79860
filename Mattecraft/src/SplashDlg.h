// The splash window shown while the program starts; it draws its own picture.
#pragma once

#include <Mfc/AfxWin.h>

class CSplashDlg : public CDialog {
 public:
  CSplashDlg();
  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()
};
