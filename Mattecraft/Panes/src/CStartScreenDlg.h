// The welcome screen: get content, local tutorials or web tutorials, and whether to show it at start.
#pragma once

#include <Mfc/AfxWin.h>
#include <SkinControls/CMCCheck.h>
#include <SkinControls/CStartButton.h>

enum {
  START_DOWNLOAD_CONTENT = 16,
  START_LOCAL_TUTORIALS = 17,
  START_WEBSITE_TUTORIALS = 18,
};

class CStartScreenDlg : public CDialog {
 public:
  enum { IDD = 204 };
  CStartScreenDlg();

  void SetShowOnStartup(int value);
  int GetShowOnStartup() const { return m_nShowOnStartup; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  CStartButton m_btnContent;
  CStartButton m_btnLocal;
  CStartButton m_btnWebsite;
  CMCCheck m_chkShow;

 private:
  int m_nShowOnStartup = 1;
  HBRUSH m_hBackBrush = nullptr;

 public:
  ~CStartScreenDlg() override;
};
