// MP4 options: H.264 video bitrate and AAC audio bitrate.
#pragma once

#include <OptionsDialogs/CBitrateOptionsDlg.h>

class CMp4OptionsDlg : public CBitrateOptionsDlg {
 public:
  enum { IDD = 172 };
  explicit CMp4OptionsDlg(CWnd* parent = nullptr);
  // The AAC choices: "Default", then 4 x each sample rate in bit/s.
  static std::vector<Choice> AacChoices();
  static const Layout kLayout;

 protected:
  CMp4OptionsDlg(UINT templateId, CWnd* parent, CBitrateOptions* copy);
};
