// MPEG-2 options: video bitrate and MPEG audio bitrate.
#pragma once

#include <OptionsDialogs/CBitrateOptionsDlg.h>

class CMpeg2OptionsDlg : public CBitrateOptionsDlg {
 public:
  enum { IDD = 185 };
  explicit CMpeg2OptionsDlg(CWnd* parent = nullptr);
  // "Default", then the MPEG audio bitrates from 384 down to 32 kbit/s.
  static std::vector<Choice> AudioChoices();
};
