// The base of every task pane: a dialog hosted by the task bar, painted grey with a 3D border, whose
// Enter and Escape close nothing.
#pragma once

#include <Mfc/AfxWin.h>
#include <SkinControls/CCallbackWnd.h>

class CAppSettings;

class CBaseTaskPage : public CDialog, public CCallbackWnd {
 public:
  CBaseTaskPage() = default;
  explicit CBaseTaskPage(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}

  virtual void OnSettingsChanged() {}
  virtual void EnableControls(BOOL enable) = 0;
  virtual void ResetToDefaults() = 0;
  // The pane's dialog template ID, by which the task bar finds it.
  virtual int GetPageID() = 0;

  // Sends msg with WPARAM = the pane to the owner, or to the pane's parent without one.
  LRESULT NotifyOwner(UINT msg, LPARAM lParam);

  void OnOK() override {}
  void OnCancel() override {}

  // The View-menu command of the pane; -1 until the main window sets it.
  int m_nViewCommand = -1;
  // The program's settings; null until the main window attaches them. Not owned.
  CAppSettings* m_pSettings = nullptr;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()
};
