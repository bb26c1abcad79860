// A tab over the tab view: a right trapezoid for the first tab, a parallelogram for the others; the
// selected tab is the disabled one.
#pragma once

#include <SkinControls/CSimpleButton.h>

class CSamplesPanel;

class CTabButton : public CSimpleButton {
 public:
  enum { kMinWidth = 90, kCaptionPadding = 40 };
  CTabButton();
  ~CTabButton() override;

  // The window region (set with redrawing) and the inner region drawn in the state's colour.
  void SetShape(BOOL first);
  // The width of a tab whose caption is that many pixels wide.
  static int WidthFor(int captionWidth) { return captionWidth + kCaptionPadding < kMinWidth ? kMinWidth : captionWidth + kCaptionPadding; }
  void Paint(Gdiplus::Graphics& g, BOOL enabled, BOOL hot, BOOL pressed) override;

  CSamplesPanel* m_pPanel = nullptr;
  int m_nCommand = 0;
  HRGN m_hInner = nullptr;

  static const Gdiplus::ARGB kBorder = 0xFF3C3C3C;

 protected:
  afx_msg BOOL OnClicked();
  DECLARE_MESSAGE_MAP()
};
