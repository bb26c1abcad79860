// One bitmap-skinned scroll bar of the kit. It shows the scroll state of a window and, when used, sends
// that window WM_VSCROLL or WM_HSCROLL (code in the low word, thumb position in the high word). The skin
// is a 9 x 3 grid of square cells: rows normal, hot, pressed; columns up, down, thumb and track of the
// vertical bar, the same of the horizontal bar, and the corner.
#pragma once

#include <Mfc/AfxWin.h>

class CSkinScrollBar : public CWnd {
 public:
  enum Part { kNone = -1, kArrow1 = 0, kArrow2 = 1, kThumb = 2, kTrack = 3 };
  enum { kRepeatTimer = 1, kMinThumb = 6 };
  BOOL Create(BOOL vertical, HBITMAP skin, HWND target, const RECT& rect, CWnd* parent, UINT id);
  // Takes the target's state; repaints only on a change.
  void SetInfo(const SCROLLINFO& info);
  const SCROLLINFO& Info() const { return m_info; }
  // The part under a client point, and the thumb's place along the bar (pixels).
  Part PartAt(CPoint point) const;
  int ThumbStart() const;
  int ThumbLength() const;
  int Cell() const { return m_nCell; }
  static int CellOf(HBITMAP skin);

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  int Length() const;
  int Along(CPoint point) const { return m_bVertical ? point.y : point.x; }
  int Range() const { return m_info.nMax - m_info.nMin + 1; }
  void Tell(WORD code, int pos = 0);
  // The step of a press on an arrow or the track.
  void Step();
  void DrawCell(HDC dc, HDC skin, int column, int row, const RECT& to, bool ends);

  BOOL m_bVertical = TRUE;
  HBITMAP m_hSkin = nullptr;
  HWND m_hTarget = nullptr;
  int m_nCell = 16;
  SCROLLINFO m_info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  Part m_hot = kNone;
  Part m_pressed = kNone;
  int m_nGrab = 0;  // where in the thumb the drag took it
  int m_nPressAt = 0;
  BOOL m_bTracking = FALSE;
};
