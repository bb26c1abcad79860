/*
 * Shows a time ruler with markers and a draggable thumb, and tells its owner when the position
 * changes. Positions, length and range are 64-bit counts of 100 ns: the length bounds the
 * position, while the range sets how much time the track's width stands for. A new position
 * arrives from code, from the mouse or from the linked edit box; it is clamped or checked, sent to
 * the owner, and then shown by thumb and text. m_bBusy is shared by SetPosition and dragging, so
 * SetPosition does nothing during a drag.
 */
#include <SkinControls/CTimeLine.h>
#include <SkinControls/OwnerMessages.h>
#include <SkinControls/SkinPaint.h>

#include <algorithm>

namespace {
constexpr COLORREF kBackground = RGB(0x5A, 0x5A, 0x5A);
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr __int64 kSecond = 10000000;
}  // namespace

BEGIN_MESSAGE_MAP(CTimeLine, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_MESSAGE(WM_VALUE_EDITED, &CTimeLine::OnEditCommitted)
END_MESSAGE_MAP()

CTimeLine::~CTimeLine() {
  if (m_hBackground) ::DeleteObject(m_hBackground);
}

BOOL CTimeLine::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  skin::RegisterControlClass(L"TimeLineCtrl", ::CreateSolidBrush(kBackground));
  // This brush belongs to the object: OnEraseBkgnd fills with it and the destructor deletes it.
  if (!m_hBackground) m_hBackground = ::CreateSolidBrush(kBackground);
  if (!CWnd::Create(L"TimeLineCtrl", L"", style, rect, parent, id)) return FALSE;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  m_wndScrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect(0, h - 10, w, h), this, 0);
  m_wndScrollBar.ShowWindow(SW_HIDE);
  m_wndThumb.Create(WS_CHILD | WS_VISIBLE, CRect(2, h / 2, 15, h - 4), this, static_cast<UINT>(-1));
  m_wndThumb.ShowWindow(m_llRange ? SW_SHOW : SW_HIDE);
  if (parent) {
    CFont* font = parent->GetFont();
    if (font && font->GetSafeHandle()) {
      SetFont(font, FALSE);
      m_wndScrollBar.SetFont(font, FALSE);
      m_wndThumb.SetFont(font, FALSE);
    }
  }
  return TRUE;
}

LRESULT CTimeLine::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
  return AdoptParentAndSend(m_hWnd, msg, wParam, lParam);
}

CRect CTimeLine::TrackRect() const {
  CRect r;
  GetClientRect(&r);
  if (::IsWindow(m_wndScrollBar.m_hWnd) && m_wndScrollBar.IsWindowVisible()) {
    CRect bar;
    m_wndScrollBar.GetClientRect(&bar);
    r.bottom -= bar.Height();
  }
  if (::IsWindow(m_wndThumb.m_hWnd)) {
    CRect thumb;
    m_wndThumb.GetClientRect(&thumb);
    // Leaving out the thumb's width keeps the thumb inside the window at the far end of the range.
    r.right -= thumb.Width();
  }
  return r;
}

int CTimeLine::PositionToX(__int64 pos) const {
  // -1 stands for no range, and PlaceThumb ignores it.
  if (m_llRange <= 0) return -1;
  const CRect track = TrackRect();
  // On a 500 pixel track with a 10 second range, 2.5 seconds lies at 125.
  return track.left + static_cast<int>(static_cast<__int64>(std::max(0, track.Width())) * pos / m_llRange);
}

__int64 CTimeLine::XToPosition(int x) const {
  const CRect track = TrackRect();
  // Left of the track gives -1, which MoveTo turns into position 0.
  if (x < track.left) return -1;
  if (track.Width() <= 0) return 0;
  return static_cast<__int64>(x - track.left) * m_llRange / track.Width();
}

BOOL CTimeLine::SetPosition(__int64 pos, BOOL byCode) {
  // Owner code that calls back from the message below, or a call made during a drag, gets TRUE
  // with nothing changed.
  if (m_bBusy) return TRUE;
  m_bBusy = TRUE;
  if (pos < 0) pos = 0;
  const bool beyond = pos > m_llLength;
  if (beyond) pos = m_llLength;
  m_llPosition = pos;
  // The owner gets the address of m_llPosition itself, so a value it writes there is what the
  // thumb and text then show.
  Send(WM_TIMELINE_POSITION_CHANGED, reinterpret_cast<WPARAM>(&m_llPosition), byCode);
  PlaceThumb(PositionToX(m_llPosition));
  UpdatePositionText();
  m_bBusy = FALSE;
  return !beyond;
}

BOOL CTimeLine::SetLength(__int64 length) {
  if (length == m_llLength) return TRUE;
  m_llLength = length;
  if (m_llPosition > length) SetPos(length);
  if (m_pPositionEdit && ::IsWindow(m_pPositionEdit->GetSafeHwnd())) m_pPositionEdit->EnableWindow(length > 0);
  UpdateLengthText();
  UpdatePositionText();
  // A range shorter than the length grows to it; with kRangeFollowsLength it also shrinks along.
  // FALSE reports that SetRange was called.
  if (m_llRange < length || (m_dwFlags & kRangeFollowsLength)) {
    SetRange(length);
    return FALSE;
  }
  return TRUE;
}

BOOL CTimeLine::SetRange(__int64 range) {
  if (range == m_llRange) return TRUE;
  m_llRange = range;
  if (::IsWindow(m_wndThumb.m_hWnd)) {
    m_wndThumb.ShowWindow(range ? SW_SHOW : SW_HIDE);
    PlaceThumb(PositionToX(m_llPosition));
  }
  if (::IsWindow(m_hWnd)) Invalidate();
  // FALSE means that the end of the content lies outside the range shown.
  return range >= m_llLength;
}

void CTimeLine::SetFlags(DWORD flags) {
  m_dwFlags = flags;
  if (flags & kRangeFollowsLength) SetRange(m_llLength);
  if (::IsWindow(m_hWnd)) Invalidate();
  UpdateLengthText();
  UpdatePositionText();
}

void CTimeLine::SetPositionEdit(CTimeLineEdit* edit) {
  m_pPositionEdit = edit;
  UpdatePositionText();
  if (edit) {
    edit->m_hOwner = m_hWnd;
    edit->EnableWindow(m_llLength > 0);
  }
}

CString CTimeLine::FormatTime(__int64 value) const {
  CString text;
  if (m_llLength == 0) return text;
  // At 400000 units per frame, 25000000 shows as frame 62, and as 2.5 in seconds.
  if (ShowsFrames()) text.Format(L"%d", static_cast<int>(value / m_llFrameDuration));
  else text.Format(L"%.1f", static_cast<double>(value) / kSecond);
  return text;
}

void CTimeLine::UpdateLengthText() {
  if (m_pLengthWnd && ::IsWindow(m_pLengthWnd->GetSafeHwnd())) m_pLengthWnd->SetWindowText(FormatTime(m_llLength));
}

void CTimeLine::UpdatePositionText() {
  if (m_pPositionEdit && ::IsWindow(m_pPositionEdit->GetSafeHwnd()))
    m_pPositionEdit->SetWindowText(FormatTime(m_llPosition));
}

void CTimeLine::AddMarker(__int64 pos) {
  if (FindMarker(pos)) return;
  m_markers.AddTail(pos);
  if (::IsWindow(m_hWnd)) Invalidate();
}

POSITION CTimeLine::FindMarker(__int64 pos) const {
  // Comparing as float seconds treats nearly equal times as one marker: at 100 seconds a
  // difference of one unit disappears.
  const float wanted = static_cast<float>(static_cast<double>(pos) / kSecond);
  for (POSITION at = m_markers.GetHeadPosition(); at;) {
    POSITION here = at;
    if (static_cast<float>(static_cast<double>(m_markers.GetNext(at)) / kSecond) == wanted) return here;
  }
  return nullptr;
}

void CTimeLine::RemoveAllMarkers() {
  if (m_markers.IsEmpty()) return;
  m_markers.RemoveAll();
  if (::IsWindow(m_hWnd)) Invalidate();
}

void CTimeLine::PlaceThumb(int x) {
  if (!::IsWindow(m_wndThumb.m_hWnd) || x < 0) return;
  CRect thumb;
  m_wndThumb.GetWindowRect(&thumb);
  const CRect track = TrackRect();
  m_wndThumb.MoveWindow(x, track.bottom - thumb.Height() - 2, thumb.Width(), thumb.Height());
  m_wndThumb.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CTimeLine::MoveTo(int x) {
  __int64 pos = XToPosition(x);
  bool clamped = false;
  if (pos < 0) {
    pos = 0;
    clamped = true;
  } else if (pos > m_llLength) {
    pos = m_llLength;
    clamped = true;
  }
  if (pos == m_llPosition) return;
  __int64 moved = pos;
  // Here the owner gets a copy, so writing to it does not change the position, unlike in
  // SetPosition.
  Send(WM_TIMELINE_POSITION_CHANGED, reinterpret_cast<WPARAM>(&moved), 0);
  m_llPosition = pos;
  // Within limits the thumb goes to the mouse's x directly, which avoids the rounding of
  // converting to a time and back.
  PlaceThumb(clamped ? PositionToX(pos) : x);
  UpdatePositionText();
}

void CTimeLine::OnLButtonDown(UINT, CPoint point) {
  if (m_bBusy) return;
  // Set until the button is released, this marks the drag for OnMouseMove.
  m_bBusy = TRUE;
  SetCapture();
  MoveTo(point.x);
}

void CTimeLine::OnMouseMove(UINT flags, CPoint point) {
  if (m_bBusy && (flags & MK_LBUTTON)) MoveTo(point.x);
}

void CTimeLine::OnLButtonUp(UINT, CPoint) {
  m_bBusy = FALSE;
  if (GetCapture() == this) ::ReleaseCapture();
}

LRESULT CTimeLine::OnEditCommitted(WPARAM, LPARAM lParam) {
  const __int64 value = static_cast<int>(lParam);
  const __int64 pos = ShowsFrames() ? value * m_llFrameDuration : value * kSecond;
  // An entry outside the length is refused, not clamped, and the text below goes back to the
  // current position.
  if (pos >= 0 && pos <= m_llLength) SetPosition(pos, FALSE);
  UpdatePositionText();
  return 1;
}

void CTimeLine::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (::IsWindow(m_wndScrollBar.m_hWnd)) m_wndScrollBar.MoveWindow(0, cy - 10, cx, 10);
  Invalidate();
  // The same time falls on another x after a resize, so the thumb is placed again.
  if (::IsWindow(m_wndThumb.m_hWnd)) SetPos(m_llPosition);
}

void CTimeLine::DrawRuler(HDC dc) {
  const CRect track = TrackRect();
  HGDIOBJ oldFont = nullptr;
  if (CFont* font = GetFont(); font && font->GetSafeHandle()) oldFont = ::SelectObject(dc, font->GetSafeHandle());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, kWhite);
  // A 60 second range with 12 divisions gives a label at most every 5 seconds.
  const __int64 step = m_nRulerDivisions > 0 ? m_llRange / m_nRulerDivisions : 0;
  if (m_llRange > 0 && step > 0) {
    int rightEnd = 0;
    for (__int64 t = 0; t < m_llRange; t += step) {
      const int x = PositionToX(t);
      CString label;
      label.Format(L"%d", static_cast<int>(ShowsFrames() ? t / m_llFrameDuration : t / kSecond));
      SIZE size{};
      ::GetTextExtentPoint32W(dc, label.GetString(), label.GetLength(), &size);
      const int half = size.cx / 2;
      // Labels that would touch the previous one are skipped with their line. The first, at 0,
      // fails too, since half of it would lie left of the window.
      if (half + rightEnd < x) {
        skin::Line(dc, x, track.top + size.cy + 2, x, track.bottom - 3, kWhite, 2);
        ::TextOutW(dc, x - half, 2, label.GetString(), label.GetLength());
        // The gap is one average character: a two-digit label 24 wide at 100 blocks up to 100 + 12
        // + 12 = 124.
        rightEnd = x + half + size.cx / std::max(1, label.GetLength());
      }
    }
  }
  if (m_llRange > 0) {
    for (POSITION at = m_markers.GetHeadPosition(); at;) {
      const __int64 mark = m_markers.GetNext(at);
      if (mark >= m_llLength) continue;
      const int x = PositionToX(mark);
      skin::Line(dc, x, track.top + 3, x, track.bottom - 3, RGB(255, 0, 0), 2);
    }
    const int end = PositionToX(m_llLength);
    if (end >= 0) skin::Line(dc, end, track.top + 3, end, track.bottom - 3, kWhite, 2);
  }
  if (oldFont) ::SelectObject(dc, oldFont);
}

BOOL CTimeLine::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return TRUE;
  // Drawing into a bitmap first avoids flicker, as the window is filled and covered with lines
  // before a single copy to the screen.
  HDC memory = ::CreateCompatibleDC(dc->m_hDC);
  HBITMAP picture = ::CreateCompatibleBitmap(dc->m_hDC, client.Width(), client.Height());
  HGDIOBJ old = ::SelectObject(memory, picture);
  CRect clip;
  dc->GetClipBox(&clip);
  ::FillRect(memory, &clip, m_hBackground);
  DrawRuler(memory);
  skin::Frame(memory, RECT{1, 1, client.right - 1, client.bottom - 1}, kWhite);
  ::BitBlt(dc->m_hDC, 0, 0, client.Width(), client.Height(), memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteObject(picture);
  ::DeleteDC(memory);
  // The copy covers the whole client area, so the child windows are drawn again on top.
  if (::IsWindow(m_wndScrollBar.m_hWnd)) m_wndScrollBar.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  if (::IsWindow(m_wndThumb.m_hWnd))
    m_wndThumb.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  return TRUE;
}

void CTimeLine::OnPaint() {
  CPaintDC dc(this);
  DrawRuler(dc.m_hDC);
}
