/*
 * Shows and stores the picture format as a plain combo position: 0 is Jpeg, 1 BMP and 2 PNG.
 * UpdateControls and OnFormatChanged use the number without a table, so reordering the AddItem
 * calls would change what stored options mean.
 */
#include <OptionsDialogs/CImagesOptionsDlg.h>

BEGIN_MESSAGE_MAP(CImagesOptionsDlg, COptionsDlg)
  ON_CBN_SELCHANGE(1144, &CImagesOptionsDlg::OnFormatChanged)
END_MESSAGE_MAP()

CImagesOptionsDlg::CImagesOptionsDlg(CWnd* parent) : COptionsDlg(IDD, parent, new CImagesOptions()) {}

BOOL CImagesOptionsDlg::OnInitDialog() {
  COptionsDlg::OnInitDialog();
  SetupLabel(m_lblFormat, 1143);
  SetupGroup(m_grpImages, 1142);
  m_cmbFormat.SubclassDlgItem(1144, this);
  m_cmbFormat.AddItem("Jpeg (.jpeg)");
  m_cmbFormat.AddItem("BMP (.bmp)");
  m_cmbFormat.AddItem("PNG (.png)");
  UpdateControls();
  return TRUE;
}

void CImagesOptionsDlg::UpdateControls() { m_cmbFormat.SetCurSel(static_cast<CImagesOptions*>(m_pOptions)->Format); }

void CImagesOptionsDlg::OnFormatChanged() {
  int index = m_cmbFormat.GetCurSel();
  if (index >= 0) static_cast<CImagesOptions*>(m_pOptions)->Format = index;
}
