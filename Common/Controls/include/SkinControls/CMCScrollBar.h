// The panel scroll bar: a vertical bar of child windows (up and down buttons and a thumb) that scrolls
// the contents of its sibling windows itself. Lengths are pixels.
#pragma once

#include <Mfc/AfxWin.h>
#include <SkinControls/CMCScrollBarButton.h>
#include <SkinControls/CMCScrollBarThumb.h>

class CMCScrollBar : public CWnd {
 public:
  enum { kUpId = 2, kDownId = 1, kThumbId = 3, kDragTimer = 1212, kTrackTimer = 1025, kStep = 22 };
  CMCScrollBar();
  BOOL Create(LPCTSTR className, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetScrollRange(int min, int max);
  // Positive amounts move the content down (towards its top). The offset stays within 0 and the
  // content height minus the page.
  void ScrollBy(int dy);
  // Keeps the bar shown when the content fits.
  void SetKeepVisible(BOOL keep) { m_bKeepVisible = keep; }
  int GetOffset() const { return m_nOffset; }
  int GetPage() const { return m_nPage; }
  int GetTrackLength() const { return m_nTrackLength; }
  CMCScrollBarThumb& Thumb() { return m_thumb; }
  CMCScrollBarButton& UpButton() { return m_btnUp; }
  CMCScrollBarButton& DownButton() { return m_btnDown; }

  // Drag bookkeeping of the thumb.
  void BeginDrag() {
    m_nDragAnchor = m_nOffset;
    m_nDragDelta = 0;
  }
  void EndDrag() {
    m_nDragAnchor = 0;
    m_nDragDelta = 0;
  }

 protected:
  BOOL m_bKeepVisible = FALSE;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg LRESULT OnScrollUp(WPARAM, LPARAM);
  afx_msg LRESULT OnScrollDown(WPARAM, LPARAM);
  afx_msg LRESULT OnThumbDrag(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  int Content() const { return m_nMax - m_nMin; }
  int TrackTop() const;
  void PlaceThumb(int height);
  void TrackStep();

  int m_nOffset = 0;
  BOOL m_bVertical = TRUE;
  int m_nMin = 0;
  int m_nMax = 0;
  int m_nPage = 0;
  int m_nTrackLength = 0;
  int m_nDragAnchor = 0;
  int m_nDragDelta = 0;
  BOOL m_bRepeating = FALSE;
  CMCScrollBarButton m_btnUp;
  CMCScrollBarButton m_btnDown;
  CMCScrollBarThumb m_thumb;
};
