// A flat push button with a bevelled grey face and its caption (OK, Cancel and the like).
#pragma once

#include <Mfc/AfxWin.h>

class CAppSettingsButton : public CButton {
 protected:
  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;
};
