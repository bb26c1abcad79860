// The browser's about box: one line of text in the browser's colours and font.
#pragma once

#include <SkinControls/CAppSettingsButton.h>
#include <SkinControls/CBaseControl.h>
#include <SkinControls/CLabel.h>

class CAboutDlg : public CDialog, public CBaseControl<CDialog> {
 public:
  enum { IDD = 135 };
  explicit CAboutDlg(CWnd* parent = nullptr);

  // Font, text colour and background colour go on to the label.
  BOOL OnFontChanged() override;
  BOOL OnForeColorChanged() override;
  BOOL OnBackColorChanged() override;

  CLabel m_lblText;

 protected:
  BOOL OnInitDialog() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

  CAppSettingsButton m_btnOK;
};
