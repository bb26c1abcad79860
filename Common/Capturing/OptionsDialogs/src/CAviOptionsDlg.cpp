/*
 * Lets the user pick a video and an audio compressor and open their property pages. FillLists
 * takes both codec lists from the settings, so SetSettings has to come before the window opens, or
 * the combos hold just their uncompressed items. A selection is written to the options copy at
 * once, and UpdateControls then shows the copy again. Item 0 means uncompressed in both combos, so
 * item k stands for list entry k - 1.
 */
#include <OptionsDialogs/CAviOptionsDlg.h>

#include <Capturing/DSFilterBase.h>
#include <Settings/AppSettings.h>

BEGIN_MESSAGE_MAP(CAviOptionsDlg, COptionsDlg)
  ON_CBN_SELCHANGE(1139, &CAviOptionsDlg::OnVideoChanged)
  ON_CBN_SELCHANGE(1143, &CAviOptionsDlg::OnAudioChanged)
  ON_BN_CLICKED(1140, &CAviOptionsDlg::OnVideoProperties)
  ON_BN_CLICKED(1144, &CAviOptionsDlg::OnAudioProperties)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CAviOptionsDlg::CAviOptionsDlg(CWnd* parent) : COptionsDlg(IDD, parent, new CAviOptions()) {}

CAviOptionsDlg::~CAviOptionsDlg() { FreeLists(); }

// The dialog owns both lists. Nulling the pointers lets FillLists, OnDestroy and the destructor
// each call this without deleting a list twice.
void CAviOptionsDlg::FreeLists() {
  delete m_pVideoCodecs;
  delete m_pAudioCodecs;
  m_pVideoCodecs = m_pAudioCodecs = nullptr;
}

BOOL CAviOptionsDlg::OnInitDialog() {
  COptionsDlg::OnInitDialog();
  SetupLabel(m_lblVideo, 1141);
  SetupLabel(m_lblAudio, 1145);
  SetupGroup(m_grpVideo, 1138);
  SetupGroup(m_grpAudio, 1142);
  m_cmbVideo.SubclassDlgItem(1139, this);
  m_cmbAudio.SubclassDlgItem(1143, this);
  m_btnVideoProperties.SubclassDlgItem(1140, this);
  m_btnAudioProperties.SubclassDlgItem(1144, this);
  m_chkHideUnsupported.SubclassDlgItem(1147, this);
  FillLists();
  UpdateControls();
  return TRUE;
}

void CAviOptionsDlg::FillLists() {
  FreeLists();
  m_cmbVideo.ResetContent();
  m_cmbAudio.ResetContent();
  if (m_pSettings && m_pSettings->GetCodecsConfig()) {
    m_pVideoCodecs = m_pSettings->GetCodecsConfig()->GetCodecList(TRUE);
    m_pAudioCodecs = m_pSettings->GetCodecsConfig()->GetCodecList(FALSE);
  }
  m_cmbVideo.AddItem("Uncompressed (YUY2)");
  for (int i = 0; m_pVideoCodecs && i < m_pVideoCodecs->GetCount(); ++i)
    m_cmbVideo.AddItem(AnsiText(m_pVideoCodecs->GetAt(i)->GetName()).c_str());
  m_cmbAudio.AddItem("Uncompressed (PCM)");
  for (int i = 0; m_pAudioCodecs && i < m_pAudioCodecs->GetCount(); ++i)
    m_cmbAudio.AddItem(AnsiText(m_pAudioCodecs->GetAt(i)->GetName()).c_str());
  m_chkHideUnsupported.SetCheck(1);
  m_chkHideUnsupported.ShowWindow(SW_HIDE);
}

void CAviOptionsDlg::Show(CMCComboBox& combo, CAppSettingsButton& properties, const CAviCodecsList* list,
                          LPCWSTR identifier) {
  // Without an identifier or a list the index is -1, which selects item 0; entry 2 selects item 3.
  // The identifier stored in the options is not changed here.
  int index = identifier && list ? list->Find(identifier) : -1;
  combo.SetCurSel(index + 1);
  BOOL pages = FALSE;
  // The filter is created just to ask whether it has property pages. The button stays disabled for
  // uncompressed output and for a filter that cannot be created.
  if (identifier && *identifier) {
    DSFilterBase filter(identifier);
    pages = filter.GetFilter() && filter.HasPropertyPages();
  }
  properties.EnableWindow(pages);
}

void CAviOptionsDlg::UpdateControls() {
  Show(m_cmbVideo, m_btnVideoProperties, m_pVideoCodecs, GetAviOptions()->GetVideoCompressor());
  Show(m_cmbAudio, m_btnAudioProperties, m_pAudioCodecs, GetAviOptions()->GetAudioCompressor());
}

// Undoes the offset made by Show: item 3 reads entry 2. The null for item 0 is what the options
// store for uncompressed output.
LPCWSTR CAviOptionsDlg::IdentifierAt(const CAviCodecsList* list, int item) {
  if (item <= 0 || !list) return nullptr;
  const CAviCodec* codec = list->GetAt(item - 1);
  return codec ? codec->GetID() : nullptr;
}

void CAviOptionsDlg::OnVideoChanged() {
  int item = m_cmbVideo.GetCurSel();
  if (item < 0) return;
  GetAviOptions()->SetVideoCompressor(IdentifierAt(m_pVideoCodecs, item));
  // The properties button depends on the compressor just stored, so it has to be worked out again.
  UpdateControls();
}

void CAviOptionsDlg::OnAudioChanged() {
  int item = m_cmbAudio.GetCurSel();
  if (item < 0) return;
  GetAviOptions()->SetAudioCompressor(IdentifierAt(m_pAudioCodecs, item));
  UpdateControls();
}

void CAviOptionsDlg::ShowProperties(LPCWSTR identifier) {
  if (!identifier || !*identifier) return;
  DSFilterBase filter(identifier);
  if (filter.GetFilter()) filter.ShowPropertyPages(m_hWnd);
}

void CAviOptionsDlg::OnVideoProperties() { ShowProperties(GetAviOptions()->GetVideoCompressor()); }
void CAviOptionsDlg::OnAudioProperties() { ShowProperties(GetAviOptions()->GetAudioCompressor()); }

void CAviOptionsDlg::OnDestroy() {
  FreeLists();
  COptionsDlg::OnDestroy();
}
