// One input of the composition: the scene file (page 174), sources A, B and C (175-177), the background
// (178) or the overlay (179). The pane owns no stream: each change of the operator goes to the main
// window, and the main window shows values through the setters.
#pragma once

#include "CPaneFileRow.h"

#include <SkinControls/CBaseTaskPage.h>
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/CMCCheck.h>
#include <SkinControls/CMCComboBox.h>
#include <SkinControls/CMCSlider.h>
#include <SkinControls/COptionsGroup.h>
#include <SkinControls/CTrimControl.h>

class CSourcePane : public CBaseTaskPage {
 public:
  enum { IDD = 174 };
  enum { PageScene = 174, PageA = 175, PageB = 176, PageC = 177, PageBackground = 178, PageOverlay = 179 };
  explicit CSourcePane(int pageId, CWnd* parent = nullptr);

  void OnSettingsChanged() override;
  void EnableControls(BOOL enable) override;
  void ResetToDefaults() override;
  int GetPageID() override { return m_nPageID; }

  void SetFileName(const CString& name);
  const CString& GetFileName() const { return m_strFileName; }
  void SetAspectMode(int mode);
  void SetVolume(int volume);
  void SetCropRect(const RECT* rect);
  const RECT& GetCropRect() const { return m_rcCrop; }
  void SetScale(float scale);
  float GetScale() const;
  void SetLoop(bool loop);
  void SetAutoTrack(bool autoTrack);
  // Times in 100 ns; out < 0 means the duration, duration < 0 keeps the control's.
  void SetTrimRange(__int64 in, __int64 out, __int64 duration, __int64 frameDuration);
  bool IsTrimmed() const;
  // The operator's choices: volume (0 while muted), aspect mode (the Mode box's entry + 1), loop.
  int GetVolume() const;
  int GetAspectMode() const;
  bool GetLoop() const;
  __int64 GetTrimIn() const { return m_trim.GetTrimIn(); }
  __int64 GetTrimOut() const { return m_trim.GetTrimOut(); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  void Browse();
  void OnScroll(HWND slider);
  void OnTrimPoint(bool in, __int64 time);
  void SetCheck(CMCCheck& check, bool state, bool notify);
  void WriteLabel(UINT id, int value);
  void CutAt(UINT groupId);

  CCustomStatic m_statics[18];
  COptionsGroup m_groups[5];
  CPaneFileRow m_file;
  CTrimControl m_trim;
  CMCCheck m_chkLoop;
  CMCCheck m_chkMute;
  CMCCheck m_chkAutoTrack;
  CMCSlider m_sldVolume;
  CMCSlider m_sldCrop[4];  // left, right, top, bottom
  CMCSlider m_sldScale;
  CMCComboBox m_cbMode;

 private:
  int m_nPageID;
  CString m_strFileName;
  RECT m_rcCrop{0, 0, 0, 0};
  int m_nTrimReporting = 1;
};
