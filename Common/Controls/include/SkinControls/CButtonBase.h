// The state-tracking owner-drawn push button: it remembers whether the mouse is over it and whether it is
// pressed, and paints itself with GDI+ in Paint. Clicks reach the dialog as BN_CLICKED.
#pragma once

#include <SkinControls/CBaseControl.h>
#include <SkinControls/CBorderSupport.h>

class CButtonBase : public TBaseControl<CButton>, public CBorderSupport<CButtonBase> {
 public:
  CButtonBase(Gdiplus::ARGB back = 0xFF000000, Gdiplus::ARGB text = 0xFFFFFFFF) : TBaseControl<CButton>(back, text) {}
  virtual void Paint(Gdiplus::Graphics& g, BOOL enabled, BOOL hot, BOOL pressed) {
    (void)g, (void)enabled, (void)hot, (void)pressed;
  }
  virtual BOOL HasHotLook() { return TRUE; }
  virtual BOOL HasPressedLook() { return TRUE; }
  virtual BOOL HasDisabledLook() { return TRUE; }
  BOOL IsHot() const { return m_bHot; }
  BOOL IsPressed() const { return m_bPressed; }

 protected:
  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnEnable(BOOL enable);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

  // The caption as wide text.
  CString Caption() const;
  BOOL m_bHot = FALSE;
  BOOL m_bPressed = FALSE;
};
