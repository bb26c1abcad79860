// The about box: the program's picture with its version line, and OK.
#pragma once

#include <Mfc/AfxWin.h>

#include <string>

class CAboutDlg : public CDialog {
 public:
  enum { IDD = 159 };
  explicit CAboutDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

 private:
  std::wstring m_version;
};
