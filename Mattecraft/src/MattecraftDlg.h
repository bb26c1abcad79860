// The main window: a dialog that lives as long as the program and is its message hub.
#pragma once

#include <Mfc/AfxWin.h>
#include <Recovery/AppRecovery.h>
#include <Recovery/MattecraftRecovery.h>

#include <string>

class CAppSettings;

// The product target written into recovery sessions.
void GetProductTarget(char* buffer, size_t size);

class CMattecraftDlg : public CDialog, public CAppRecovery {
 public:
  CMattecraftDlg();
  ~CMattecraftDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  void SaveSettings();
  BOOL CheckComponents();
  HRESULT CheckGraphicsCaps();
  void Recover(LPCWSTR commandLine) override;
  void SetModified(BOOL modified);

 protected:
  afx_msg void OnClose();
  afx_msg LRESULT OnAppQuit(WPARAM, LPARAM);
  afx_msg void OnPaint();
  afx_msg void OnNewProject();
  afx_msg void OnExit();
  DECLARE_MESSAGE_MAP()

 private:
  void RegisterFileTypes();
  void PlaceWindow();
  void TearDown();

  std::string m_projectPath;
  CAppSettings* m_settings = nullptr;
  BYTE m_modified = 0;
  int m_rendererOption = 8;
  int m_recording = 0;
  int m_angleDisplay = 0;
  CMattecraftRecovery m_recovery;
  int m_showStartScreen = 1;
  HICON m_icon = nullptr;
};
