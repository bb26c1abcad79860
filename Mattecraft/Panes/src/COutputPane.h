// The "Output" pane: the output file or folder, the picture size, the output type and the frame rate.
// Every choice of the operator goes to the main window; the setters only show what they are given.
#pragma once

#include "CPaneFileRow.h"

#include <SkinControls/CAppSettingsButton.h>
#include <SkinControls/CBaseTaskPage.h>
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/CMCComboBox.h>

#include <string>
#include <vector>

class COutputPane : public CBaseTaskPage {
 public:
  enum { IDD = 106 };
  explicit COutputPane(CWnd* parent = nullptr);

  void OnSettingsChanged() override;
  void EnableControls(BOOL enable) override;
  void ResetToDefaults() override;
  int GetPageID() override { return IDD; }

  void SetOutputFile(const char* name);
  std::string GetOutputFile() const { return m_strOutput; }
  void SetOutputType(int type);
  int GetOutputType() const;
  void SetResolution(int width, int height);
  SIZE GetResolution() const;
  void SetFrameRate(int rate);
  int GetFrameRate() const;
  // With the dot; empty for images and types without one.
  static const char* DefaultExtension(int type);
  const char* GetDefaultExtension() const { return DefaultExtension(GetOutputType()); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  void RebuildTypes();
  void SelectResolutionIndex(int index);
  void Browse();
  void OnTypeChanged();

  CCustomStatic m_statics[4];
  CPaneFileRow m_file;
  CMCComboBox m_cbResolution;
  CMCComboBox m_cbType;
  CMCComboBox m_cbFps;
  CAppSettingsButton m_btnOptions;

 private:
  std::string m_strOutput;
  std::vector<int> m_types;
  bool m_bInitialising = false;
};
