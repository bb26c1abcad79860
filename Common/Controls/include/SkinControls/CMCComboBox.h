// The owner-drawn drop-down list of the panes and option dialogs: a grey face with a 3D frame and an
// arrow, items drawn from their own heap copies of their texts.
#pragma once

#include <SkinControls/CSkinComboBox.h>

class CMCComboBox : public CSkinComboBox {
 public:
  CMCComboBox();
  ~CMCComboBox() override;
  // Adds an item whose data is an owned copy of text; returns its index.
  int AddItem(const char* text);
  // The text kept for an item (null when none).
  const char* ItemText(int index) const;

  BOOL m_bItemsReady = FALSE;
  COLORREF m_crText = RGB(0, 0, 0);
  COLORREF m_crBack = RGB(0x69, 0x69, 0x69);

 protected:
  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  void MeasureItem(LPMEASUREITEMSTRUCT item) override;
  void DeleteItem(LPDELETEITEMSTRUCT item) override;
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  HBRUSH m_hBrush = nullptr;
};
