// QuickTime options: the writer filter's audio and video codecs (empty lists without the writer).
#pragma once

#include <Capturing/QuickTimeWriter.h>
#include <OptionsDialogs/COptionsDlg.h>
#include <Options/QuickTimeOptions.h>
#include <SkinControls/CMCComboBox.h>

#include <string>
#include <utility>
#include <vector>

class CQuickTimeOptionsDlg : public COptionsDlg {
 public:
  enum { IDD = 184 };
  explicit CQuickTimeOptionsDlg(CWnd* parent = nullptr);
  void UpdateControls() override;
  CQuickTimeOptions* GetQuickTimeOptions() const { return static_cast<CQuickTimeOptions*>(m_pOptions); }

 protected:
  // A new writer with one reference, or null.
  virtual IQuickTimeWriter* CreateWriter();

  BOOL OnInitDialog() override;
  void OnOK() override;

  COptionsGroup m_grpOuter, m_grpVideo, m_grpAudio;
  CCustomStatic m_lblVideo, m_lblAudio;
  CMCComboBox m_cmbVideo, m_cmbAudio;

 private:
  using CodecList = std::vector<std::pair<DWORD, std::string>>;
  static void Append(IEnumCodecs* codecs, CodecList* list);
  static int PositionOf(const CodecList& list, DWORD fourCC);

  CodecList m_audioCodecs;
  CodecList m_videoCodecs;
};
