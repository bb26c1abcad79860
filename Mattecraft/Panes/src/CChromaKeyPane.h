// The "Chromakey" pane: threshold, threshold range, suppression, matte shrink/soften/sharpen and the
// colour mode of source A's key. It keeps its own copy of the key and matte records and sends the
// whole record to the main window on each change by the operator.
#pragma once

#include <Rendering/ChromakeySettings.h>
#include <SkinControls/CBaseTaskPage.h>
#include <SkinControls/CChromaTrack.h>
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/CMCComboBox.h>

class CChromaKeyPane : public CBaseTaskPage {
 public:
  enum { IDD = 103 };
  explicit CChromaKeyPane(CWnd* parent = nullptr);

  void EnableControls(BOOL) override {}
  void ResetToDefaults() override {}
  int GetPageID() override { return IDD; }

  void SetKeySettings(const CChromakeySettings& settings);
  void SetMatteSettings(const CPostProcessingSettings& settings);
  const CChromakeySettings& GetKeySettings() const { return m_key; }
  const CPostProcessingSettings& GetMatteSettings() const { return m_matte; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  LRESULT OnTrackPosition(WPARAM wParam, LPARAM lParam);
  CChromaTrack* Track(UINT id);

  CChromaTrack m_tracks[6];
  CCustomStatic m_statics[13];
  CMCComboBox m_cbColorMode;

 private:
  CChromakeySettings m_key;
  CPostProcessingSettings m_matte;
  HBRUSH m_hBackBrush = nullptr;

 public:
  ~CChromaKeyPane() override;
};
