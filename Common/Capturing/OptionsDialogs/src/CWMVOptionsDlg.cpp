#include <OptionsDialogs/CWMVOptionsDlg.h>

BEGIN_MESSAGE_MAP(CWMVOptionsDlg, COptionsDlg)
  ON_CBN_SELCHANGE(1153, &CWMVOptionsDlg::OnVideoCodecChanged)
  ON_CBN_SELCHANGE(1155, &CWMVOptionsDlg::OnAudioCodecChanged)
  ON_CBN_SELCHANGE(1159, &CWMVOptionsDlg::OnAudioFormatChanged)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CWMVOptionsDlg::CWMVOptionsDlg(CWnd* parent) : COptionsDlg(IDD, parent, new CWMVOptions()) {}

BOOL CWMVOptionsDlg::LoadCodecs(std::vector<Codec>*, std::vector<Codec>*) {
  // The Windows Media format runtime does not exist on this platform.
  return FALSE;
}

BOOL CWMVOptionsDlg::OnInitDialog() {
  COptionsDlg::OnInitDialog();
  SetupLabel(m_lblVideoCodec, 1156);
  SetupLabel(m_lblVideoBitrate, 1154);
  SetupLabel(m_lblAudioCodec, 1157);
  SetupLabel(m_lblAudioFormat, 1160);
  SetupGroup(m_grpOuter, 1146);
  SetupGroup(m_grpVideo, 1151);
  SetupGroup(m_grpAudio, 1152);
  m_cmbVideoCodec.SubclassDlgItem(1153, this);
  m_cmbAudioCodec.SubclassDlgItem(1155, this);
  m_cmbAudioFormat.SubclassDlgItem(1159, this);
  m_edtVideoBitrate.SubclassDlgItem(1158, this);
  if (!m_bLoaded) {
    m_bLoaded = true;
    if (!LoadCodecs(&m_videoCodecs, &m_audioCodecs)) {
      m_videoCodecs.clear();
      m_audioCodecs.clear();
    }
  }
  m_cmbVideoCodec.AddItem("Default");
  for (const Codec& codec : m_videoCodecs) m_cmbVideoCodec.AddItem(codec.name.c_str());
  m_cmbAudioCodec.AddItem("Default");
  for (const Codec& codec : m_audioCodecs) m_cmbAudioCodec.AddItem(codec.name.c_str());
  UpdateControls();
  return TRUE;
}

int CWMVOptionsDlg::PositionOf(const std::vector<Codec>& codecs, DWORD fourCC) {
  if (fourCC == 0) return 0;
  for (size_t i = 0; i < codecs.size(); ++i)
    if (codecs[i].fourCC == fourCC) return static_cast<int>(i) + 1;
  return 0;
}

void CWMVOptionsDlg::UpdateControls() {
  CWMVOptions* options = GetWMVOptions();
  m_edtVideoBitrate.SetWindowText(FormatBitrate(options->VideoBitrate));
  m_cmbVideoCodec.SetCurSel(PositionOf(m_videoCodecs, static_cast<DWORD>(options->VideoCodec)));
  m_cmbAudioCodec.SetCurSel(PositionOf(m_audioCodecs, static_cast<DWORD>(options->AudioCodec)));
  AudioCodecSelected(static_cast<DWORD>(options->AudioCodec), false);
  int format = options->AudioFormat;
  m_cmbAudioFormat.SetCurSel(format >= 0 && format < m_cmbAudioFormat.GetCount() ? format + 1 : 0);
}

void CWMVOptionsDlg::AudioCodecSelected(DWORD fourCC, bool chosen) {
  CWMVOptions* options = GetWMVOptions();
  // A stored codec the runtime does not offer stays stored.
  if (chosen) options->AudioCodec = static_cast<int>(fourCC);
  const bool had = m_cmbAudioFormat.GetCount() > 0;
  if (fourCC == m_dwListedAudioCodec && had) return;
  m_cmbAudioFormat.ResetContent();
  m_cmbAudioFormat.AddItem("Auto");
  m_cmbAudioFormat.SetCurSel(0);
  m_dwListedAudioCodec = fourCC;
  if (fourCC != 0)
    for (const Codec& codec : m_audioCodecs)
      if (codec.fourCC == fourCC) {
        for (const std::string& format : codec.formats) m_cmbAudioFormat.AddItem(format.c_str());
        break;
      }
  if (had && chosen) options->AudioFormat = -1;
}

void CWMVOptionsDlg::OnVideoCodecChanged() {
  int item = m_cmbVideoCodec.GetCurSel();
  if (item < 0) return;
  GetWMVOptions()->VideoCodec = item == 0 ? 0 : static_cast<int>(m_videoCodecs[item - 1].fourCC);
}

void CWMVOptionsDlg::OnAudioCodecChanged() {
  int item = m_cmbAudioCodec.GetCurSel();
  if (item < 0) return;
  AudioCodecSelected(item == 0 ? 0 : m_audioCodecs[item - 1].fourCC, true);
}

void CWMVOptionsDlg::OnAudioFormatChanged() {
  int item = m_cmbAudioFormat.GetCurSel();
  if (item >= 0) GetWMVOptions()->AudioFormat = item - 1;
}

void CWMVOptionsDlg::OnOK() {
  CString text;
  m_edtVideoBitrate.GetWindowText(text);
  GetWMVOptions()->VideoBitrate = ParseBitrate(text);
  COptionsDlg::OnOK();
}

HBRUSH CWMVOptionsDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (wnd && wnd->GetSafeHwnd() == m_edtVideoBitrate.m_hWnd) return m_edtVideoBitrate.CtlColor(dc, ctlColor);
  return COptionsDlg::OnCtlColor(dc, wnd, ctlColor);
}
