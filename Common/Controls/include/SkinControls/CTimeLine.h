// The time ruler of the composited video ("TimeLineCtrl"): a labelled ruler with a triangular thumb at
// the position, red key-frame marks and a white mark at the end of the media. Clicks and drags seek;
// every move is reported to the owner (1254). Times are 64-bit counts of 100 ns.
#pragma once

#include <Mfc/AfxTempl.h>
#include <Mfc/AfxWin.h>
#include <SkinControls/CCallbackWnd.h>
#include <SkinControls/CTimeHelper.h>
#include <SkinControls/CTimeLineEdit.h>
#include <SkinControls/CTimeLineScrollBar.h>
#include <SkinControls/CTimeLineSlider.h>

class CTimeLine : public CWnd, public CCallbackWnd, public CTimeHelper {
 public:
  enum : DWORD {
    kShowFrames = 0x1,
    kRangeFollowsLength = 0x10000,
  };
  CTimeLine() = default;
  ~CTimeLine() override;
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Adopts the parent as owner on the first send.
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // Ignored (TRUE) while the user drags. Negative positions become 0 and positions beyond the length
  // the length, which answers FALSE.
  BOOL SetPosition(__int64 pos, BOOL byCode);
  void SetPos(__int64 pos) { SetPosition(pos, TRUE); }
  __int64 GetPos() const { return m_llPosition; }
  BOOL SetLength(__int64 length);
  __int64 GetLength() const { return m_llLength; }
  BOOL SetRange(__int64 range);
  __int64 GetRange() const { return m_llRange; }
  void SetFlags(DWORD flags);
  DWORD GetFlags() const { return m_dwFlags; }
  void SetPositionEdit(CTimeLineEdit* edit);
  void UpdateLengthText();
  void UpdatePositionText();
  // Key-frame marks; two times are the same mark when equal as single-precision seconds.
  void AddMarker(__int64 pos);
  POSITION FindMarker(__int64 pos) const;
  void RemoveAllMarkers();
  BOOL IsBusy() const { return m_bBusy; }

  // Conversions over the track rectangle; -1 for no place.
  int PositionToX(__int64 pos) const;
  __int64 XToPosition(int x) const;
  CRect TrackRect() const;
  CWnd* GetThumb() { return &m_wndThumb; }
  CScrollBar* GetScrollBar() { return &m_wndScrollBar; }

  __int64 m_llFrameDuration = 0;
  int m_nRulerDivisions = 20;
  CList<__int64, __int64> m_markers{10};
  CWnd* m_pLengthWnd = nullptr;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg LRESULT OnEditCommitted(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  CString FormatTime(__int64 value) const;
  bool ShowsFrames() const { return (m_dwFlags & kShowFrames) && m_llFrameDuration > 0; }
  void MoveTo(int x);
  void PlaceThumb(int x);
  void DrawRuler(HDC dc);

  __int64 m_llPosition = 0;
  __int64 m_llLength = 0;
  __int64 m_llRange = 0;
  BOOL m_bBusy = FALSE;
  DWORD m_dwFlags = 0;
  CTimeLineSlider m_wndThumb;
  CTimeLineScrollBar m_wndScrollBar;
  CTimeLineEdit* m_pPositionEdit = nullptr;
  HBRUSH m_hBackground = nullptr;
};
