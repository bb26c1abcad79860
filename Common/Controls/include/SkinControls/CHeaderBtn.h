// The header of a task-bar pane: the header image stretched over the button, a plus or minus sign and
// the caption.
#pragma once

#include <Mfc/AfxWin.h>

class CHeaderBtn : public CButton {
 public:
  ~CHeaderBtn() override;
  BOOL m_bExpanded = FALSE;
  enum { kImage = 131 };

 protected:
  void DrawItem(LPDRAWITEMSTRUCT item) override;

 private:
  HBITMAP m_hBackground = nullptr;
};
