// "Mattecraft settings...": source names, time line, default output and viewport type of the
// application settings. Values are written back only on OK.
#pragma once

#include <Mfc/AfxWin.h>
#include <SkinControls/CAppSettingsButton.h>
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/CMCCheck.h>
#include <SkinControls/CMCComboBox.h>
#include <SkinControls/CMCEdit.h>
#include <SkinControls/CMCSpin.h>
#include <SkinControls/COptionsGroup.h>

#include <vector>

class CAppSettings;

class CAppSettingsDlg : public CDialog {
 public:
  enum { IDD = 133 };
  explicit CAppSettingsDlg(CWnd* parent = nullptr);
  ~CAppSettingsDlg() override;

  void SetSettings(CAppSettings* settings) { m_pSettings = settings; }
  // The resolution entry of exactly this size, -1 when none.
  static int FindResolutionIndex(LONG width, LONG height);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  void SetFrames(bool frames);
  void UpdateOk();

  COptionsGroup m_groups[5];
  CCustomStatic m_statics[10];
  CMCEdit m_names[6];
  CMCRadio m_rdFrames;
  CMCRadio m_rdSeconds;
  CMCEdit m_edSteps;
  CMCSpin m_spin;
  CMCComboBox m_cbFormat;
  CMCComboBox m_cbResolution;
  CMCComboBox m_cbViewport;
  CAppSettingsButton m_btnOk;
  CAppSettingsButton m_btnCancel;

 private:
  CAppSettings* m_pSettings = nullptr;
  std::vector<LONG> m_types;
  HBRUSH m_hBackBrush = nullptr;
};
