// AVI options: the video and audio compressors from the settings' codec lists, and their property
// pages.
#pragma once

#include <OptionsDialogs/COptionsDlg.h>
#include <Options/AviOptions.h>
#include <SkinControls/CMCCheck.h>
#include <SkinControls/CMCComboBox.h>

class CAviCodecsList;

class CAviOptionsDlg : public COptionsDlg {
 public:
  enum { IDD = 170 };
  explicit CAviOptionsDlg(CWnd* parent = nullptr);
  ~CAviOptionsDlg() override;
  void UpdateControls() override;
  CAviOptions* GetAviOptions() const { return static_cast<CAviOptions*>(m_pOptions); }

 protected:
  BOOL OnInitDialog() override;
  // Refills both combos from the settings' codec lists.
  void FillLists();
  afx_msg void OnVideoChanged();
  afx_msg void OnAudioChanged();
  afx_msg void OnVideoProperties();
  afx_msg void OnAudioProperties();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  COptionsGroup m_grpVideo, m_grpAudio;
  CCustomStatic m_lblVideo, m_lblAudio;
  CMCComboBox m_cmbVideo, m_cmbAudio;
  CAppSettingsButton m_btnVideoProperties, m_btnAudioProperties;
  CMCCheck m_chkHideUnsupported;
  CAviCodecsList* m_pVideoCodecs = nullptr;
  CAviCodecsList* m_pAudioCodecs = nullptr;

 private:
  void FreeLists();
  static void Show(CMCComboBox& combo, CAppSettingsButton& properties, const CAviCodecsList* list, LPCWSTR identifier);
  // The identifier of the combo's item k (k > 0), null for item 0.
  static LPCWSTR IdentifierAt(const CAviCodecsList* list, int item);
  void ShowProperties(LPCWSTR identifier);
};
