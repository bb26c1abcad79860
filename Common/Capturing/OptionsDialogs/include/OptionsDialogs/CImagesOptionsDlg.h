// Picture-sequence options: the picture format.
#pragma once

#include <OptionsDialogs/COptionsDlg.h>
#include <Options/ImagesOptions.h>
#include <SkinControls/CMCComboBox.h>

// Keeps the picture format as the combo's zero-based position. A selection goes into the options
// copy at once, so there is no OnOK override.
class CImagesOptionsDlg : public COptionsDlg {
 public:
  enum { IDD = 171 };
  explicit CImagesOptionsDlg(CWnd* parent = nullptr);
  void UpdateControls() override;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnFormatChanged();
  DECLARE_MESSAGE_MAP()

  COptionsGroup m_grpImages;
  CCustomStatic m_lblFormat;
  CMCComboBox m_cmbFormat;
};
