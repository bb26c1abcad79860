// A circular check box: an owner-drawn button that holds its check state; the dialog sets the state on
// BN_CLICKED.
#pragma once

#include <Mfc/AfxWin.h>

class CMCCheck : public CButton {
 public:
  void SetCheck(int check);
  int GetCheck() const { return m_nCheck; }
  // The square at the left of the client area, 2 pixels inside at top and bottom.
  void GetBoxRect(RECT* rect) const;

  int m_nCheck = 0;

 protected:
  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()
};

// The circular radio button: the check box's look and behaviour.
class CMCRadio : public CMCCheck {};
