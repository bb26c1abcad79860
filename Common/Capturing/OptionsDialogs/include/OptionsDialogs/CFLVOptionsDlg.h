// Flash Video options: the MP4 dialog's controls on the Flash Video options.
#pragma once

#include <OptionsDialogs/CMp4OptionsDlg.h>

class CFLVOptionsDlg : public CMp4OptionsDlg {
 public:
  enum { IDD = 202 };
  explicit CFLVOptionsDlg(CWnd* parent = nullptr);
};
