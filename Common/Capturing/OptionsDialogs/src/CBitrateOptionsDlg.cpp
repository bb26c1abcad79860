/*
 * Runs the bitrate dialogs from a table of control ids and a list of audio choices that the
 * derived class passes in. An audio selection reaches the options copy at once, while the video
 * text is parsed in OnOK, so Cancel leaves the typed text unread. Combo item i is m_choices[i], so
 * the two must keep the same order.
 */
#include <OptionsDialogs/CBitrateOptionsDlg.h>

BEGIN_MESSAGE_MAP(CBitrateOptionsDlg, COptionsDlg)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CBitrateOptionsDlg::CBitrateOptionsDlg(UINT templateId, CWnd* parent, CBitrateOptions* copy, const Layout& layout,
                                       std::vector<Choice> choices)
    : COptionsDlg(templateId, parent, copy), m_layout(layout), m_choices(std::move(choices)) {}

BOOL CBitrateOptionsDlg::OnInitDialog() {
  COptionsDlg::OnInitDialog();
  SetupLabel(m_lblVideo, m_layout.videoLabel);
  SetupLabel(m_lblAudio, m_layout.audioLabel);
  SetupGroup(m_grpOuter, m_layout.outerGroup);
  SetupGroup(m_grpVideo, m_layout.videoGroup);
  SetupGroup(m_grpAudio, m_layout.audioGroup);
  m_edtVideoBitrate.SubclassDlgItem(m_layout.videoEdit, this);
  m_cmbAudioBitrate.SubclassDlgItem(m_layout.audioCombo, this);
  for (const Choice& choice : m_choices) m_cmbAudioBitrate.AddItem(choice.text.c_str());
  UpdateControls();
  return TRUE;
}

void CBitrateOptionsDlg::UpdateControls() {
  CBitrateOptions* options = GetBitrateOptions();
  m_edtVideoBitrate.SetWindowText(FormatBitrate(options->VideoBitrate));
  // A stored bitrate that matches no choice shows item 0; the options keep their value until the
  // user selects something.
  int shown = 0;
  for (size_t i = 0; i < m_choices.size(); ++i)
    if (m_choices[i].bitrate == options->AudioBitrate) {
      shown = static_cast<int>(i);
      break;
    }
  m_cmbAudioBitrate.SetCurSel(shown);
}

BOOL CBitrateOptionsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The combo's id comes from the layout at run time, so the static message map cannot name it.
  // The low word is the control id, the high word the notification.
  if (LOWORD(wParam) == m_layout.audioCombo && HIWORD(wParam) == CBN_SELCHANGE) {
    int index = m_cmbAudioBitrate.GetCurSel();
    if (index >= 0 && index < static_cast<int>(m_choices.size())) GetBitrateOptions()->AudioBitrate = m_choices[index].bitrate;
    return TRUE;
  }
  return COptionsDlg::OnCommand(wParam, lParam);
}

void CBitrateOptionsDlg::OnOK() {
  CString text;
  m_edtVideoBitrate.GetWindowText(text);
  GetBitrateOptions()->VideoBitrate = ParseBitrate(text);
  COptionsDlg::OnOK();
}

HBRUSH CBitrateOptionsDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // The edit box supplies its own colours; other controls and the dialog background go to the
  // base.
  if (wnd && wnd->GetSafeHwnd() == m_edtVideoBitrate.m_hWnd) return m_edtVideoBitrate.CtlColor(dc, ctlColor);
  return COptionsDlg::OnCtlColor(dc, wnd, ctlColor);
}
