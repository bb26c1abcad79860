// One handle of the trim control ("CTrimSlider"): a thin window shaped like a bracket, filled with its
// class brush; dragging it moves its point.
#pragma once

#include <SkinControls/CBaseControl.h>

class CTrimControl;

class CTrimSlider : public TBaseControl<CWnd> {
 public:
  // shapeFlag 1: an in bracket (open to the left), 0: an out bracket.
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, COLORREF colour, BOOL shapeFlag);
  BOOL IsDragging() const { return m_bDragging; }

  CWnd* m_pLabel = nullptr;
  CTrimControl* m_pTrim = nullptr;
  BOOL m_bDragging = FALSE;
  POINT m_ptLastCursor{0, 0};

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()
};
