// The window the 3D scene is rendered into ("ScenePreviewCtrl"): it turns mouse drags and the wheel
// into camera messages for its owner (1255 to 1261) in one of two navigation modes.
#pragma once

#include <Mfc/AfxWin.h>
#include <SkinControls/CCallbackWnd.h>
#include <SkinControls/CPaintControlling.h>

class CScenePreview : public CWnd, public CCallbackWnd, public CPaintControlling {
 public:
  CScenePreview() = default;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Adopts the parent as owner on the first send.
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The wheel handler; the main window passes on wheel messages it gets over the preview.
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);

  void SetNavigationMode(int mode) { m_nMode = mode; }
  int GetNavigationMode() const { return m_nMode; }
  void SetAltSwapped(BOOL swapped) { m_bAltSwapped = swapped; }
  void SetPaintBackground(BOOL paint) { m_bPaintBackground = paint; }
  BOOL IsDragging() const { return m_bDragging; }

  enum { kModeTimer = 17 };

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMButtonDown(UINT flags, CPoint point);
  afx_msg void OnMButtonUp(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  bool AltMode() const;
  // Starts the timer that ends a Ctrl switch of the mode; answers the mode in effect.
  int EffectiveMode(UINT flags);
  void StartDrag(CPoint point);
  void EndDrag(UINT flags, UINT button, CPoint point);
  void Move(UINT flags, CPoint point);

  BOOL m_bPaintBackground = TRUE;
  BOOL m_bDragging = FALSE;
  CPoint m_ptLast{0, 0};
  int m_nMode = 0;
  BOOL m_bAltSwapped = FALSE;
  BOOL m_bModeTimer = FALSE;
};
