// Windows Media options: video codec and bitrate, audio codec and format, from the codecs the Windows
// Media runtime offers ("Default" entries only without it).
#pragma once

#include <OptionsDialogs/COptionsDlg.h>
#include <Options/WMVOptions.h>
#include <SkinControls/CMCComboBox.h>
#include <SkinControls/CMCEdit.h>

#include <string>
#include <vector>

class CWMVOptionsDlg : public COptionsDlg {
 public:
  enum { IDD = 173 };
  // One codec of the runtime: its name, the FourCC of its first format and its formats' descriptions.
  struct Codec {
    std::string name;
    DWORD fourCC;
    std::vector<std::string> formats;
  };

  explicit CWMVOptionsDlg(CWnd* parent = nullptr);
  void UpdateControls() override;
  CWMVOptions* GetWMVOptions() const { return static_cast<CWMVOptions*>(m_pOptions); }

 protected:
  // The runtime's video and audio codecs that have at least one format; FALSE without a runtime.
  virtual BOOL LoadCodecs(std::vector<Codec>* video, std::vector<Codec>* audio);

  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnVideoCodecChanged();
  afx_msg void OnAudioCodecChanged();
  afx_msg void OnAudioFormatChanged();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  COptionsGroup m_grpOuter, m_grpVideo, m_grpAudio;
  CCustomStatic m_lblVideoCodec, m_lblVideoBitrate, m_lblAudioCodec, m_lblAudioFormat;
  CMCComboBox m_cmbVideoCodec, m_cmbAudioCodec, m_cmbAudioFormat;
  CMCEdit m_edtVideoBitrate;

 private:
  // Refills the format list for the audio codec of that combo item; chosen: by the user, which sends
  // the format back to automatic when the list changes.
  void AudioCodecSelected(DWORD fourCC, bool chosen);
  static int PositionOf(const std::vector<Codec>& codecs, DWORD fourCC);

  bool m_bLoaded = false;
  std::vector<Codec> m_videoCodecs;
  std::vector<Codec> m_audioCodecs;
  // The codec whose formats the format combo lists.
  DWORD m_dwListedAudioCodec = 0;
};
