// The key-settings track bar ("ChromaTrackCtrl"): a range with a square thumb window, which reports every
// position change to its owner (1284) and writes the position into a label.
#pragma once

#include <Mfc/AfxWin.h>
#include <SkinControls/CCallbackWnd.h>
#include <SkinControls/CChromaThumb.h>

class CChromaTrack : public CWnd, public CCallbackWnd {
 public:
  CChromaTrack() = default;
  // WS_BORDER becomes a 2-pixel inset of the thumb instead of a window border. Style value 2: vertical.
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Adopts the parent as owner on the first send.
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) override;

  void SetPos(int pos);
  int GetPos() const { return m_nPos; }
  void SetRange(int min, int max);
  int GetRangeMin() const { return m_nMin; }
  int GetRangeMax() const { return m_nMax; }
  void SetLabel(CWnd* label);
  void UpdateLabelText();
  CWnd* GetThumb() { return &m_wndThumb; }
  int GetMargin() const { return m_nMargin; }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDestroy();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  bool Vertical() const { return (GetStyle() & 2) != 0; }
  int ThumbSize() const;
  // Free travel of the thumb in pixels (never negative).
  int Travel() const;
  void MoveThumb();
  void Apply(CPoint point);

  int m_nMin = 0;
  int m_nMax = 100;
  int m_nPos = 0;
  int m_nMargin = 0;
  BOOL m_bBordered = FALSE;
  BOOL m_bDragging = FALSE;
  CWnd* m_pLabel = nullptr;
  CChromaThumb m_wndThumb;
};
