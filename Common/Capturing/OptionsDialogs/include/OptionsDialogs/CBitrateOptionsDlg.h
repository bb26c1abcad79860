// The dialogs of the outputs that keep a video bitrate (edit box, read on OK) and an audio bitrate
// (a combo of fixed choices, stored at once): MP4, Flash Video and MPEG-2.
#pragma once

#include <OptionsDialogs/COptionsDlg.h>
#include <Options/BitrateOptions.h>
#include <SkinControls/CMCComboBox.h>
#include <SkinControls/CMCEdit.h>

#include <string>
#include <vector>

class CBitrateOptionsDlg : public COptionsDlg {
 public:
  // Control ids of one layout.
  struct Layout {
    UINT outerGroup, videoGroup, audioGroup;
    UINT videoLabel, videoEdit;
    UINT audioLabel, audioCombo;
  };
  // An audio choice: its text and the bitrate it stores (-1: the encoder's default).
  struct Choice {
    std::string text;
    int bitrate;
  };

  void UpdateControls() override;
  CBitrateOptions* GetBitrateOptions() const { return static_cast<CBitrateOptions*>(m_pOptions); }

 protected:
  CBitrateOptionsDlg(UINT templateId, CWnd* parent, CBitrateOptions* copy, const Layout& layout,
                     std::vector<Choice> choices);
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  Layout m_layout;
  std::vector<Choice> m_choices;
  COptionsGroup m_grpOuter, m_grpVideo, m_grpAudio;
  CCustomStatic m_lblVideo, m_lblAudio;
  CMCEdit m_edtVideoBitrate;
  CMCComboBox m_cmbAudioBitrate;
};
