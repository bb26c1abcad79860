/*
 * Draws a scroll bar from a bitmap and reports the user's actions to a target window as ordinary
 * WM_VSCROLL or WM_HSCROLL messages. The target's range, page and position come in through
 * SetInfo, and the thumb's size and place are computed from them on demand for both painting and
 * hit testing. A press sets m_pressed, which steers the mouse and timer handlers until the release
 * clears it. Arrows and track repeat by timer, while the thumb follows the captured mouse.
 */
#include <SkinControls/CSkinScrollBar.h>
#include <SkinControls/SkinPaint.h>

#include <algorithm>

BEGIN_MESSAGE_MAP(CSkinScrollBar, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

int CSkinScrollBar::CellOf(HBITMAP skin) {
  BITMAP info{};
  // A skin is nine cells wide, so a width of 144 gives cells of 16; 16 also serves when there is
  // no usable bitmap.
  if (!skin || !::GetObjectW(skin, sizeof(info), &info) || info.bmWidth < 9) return 16;
  return info.bmWidth / 9;
}

BOOL CSkinScrollBar::Create(BOOL vertical, HBITMAP skin, HWND target, const RECT& rect, CWnd* parent, UINT id) {
  m_bVertical = vertical;
  m_hSkin = skin;
  m_hTarget = target;
  m_nCell = CellOf(skin);
  return CWnd::Create(AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW)), L"", WS_CHILD, rect, parent, id);
}

void CSkinScrollBar::SetInfo(const SCROLLINFO& info) {
  if (info.nMin == m_info.nMin && info.nMax == m_info.nMax && info.nPage == m_info.nPage && info.nPos == m_info.nPos)
    return;
  m_info.nMin = info.nMin;
  m_info.nMax = info.nMax;
  m_info.nPage = info.nPage;
  m_info.nPos = info.nPos;
  if (::IsWindow(m_hWnd)) Invalidate(FALSE);
}

int CSkinScrollBar::Length() const {
  CRect r;
  GetClientRect(&r);
  return m_bVertical ? r.Height() : r.Width();
}

int CSkinScrollBar::ThumbLength() const {
  const int track = Length() - 2 * m_nCell;
  if (track <= 0) return 0;
  const int range = Range();
  // With 200 pixels of track, a range of 100 and a page of 25 the thumb is 50 long. The 64-bit
  // product avoids overflow on large ranges.
  int length = range > 0 && m_info.nPage > 0 ? static_cast<int>(static_cast<long long>(track) * m_info.nPage / range)
                                             : m_nCell;
  // The lower bound is cut to the track, because std::clamp needs its low limit not to exceed the
  // high one.
  return std::clamp(length, std::min<int>(kMinThumb, track), track);
}

int CSkinScrollBar::ThumbStart() const {
  const int track = Length() - 2 * m_nCell;
  const int free = track - ThumbLength();
  const int span = Range() - static_cast<int>(std::max<UINT>(1, m_info.nPage));
  if (free <= 0 || span <= 0) return m_nCell;
  const int pos = std::clamp(m_info.nPos, m_info.nMin, m_info.nMin + span);
  // With cells of 16, 150 free pixels and a span of 75, a position 30 above nMin puts the thumb at
  // 16 + 150 * 30 / 75 = 76.
  return m_nCell + static_cast<int>(static_cast<long long>(free) * (pos - m_info.nMin) / span);
}

CSkinScrollBar::Part CSkinScrollBar::PartAt(CPoint point) const {
  CRect r;
  GetClientRect(&r);
  if (!r.PtInRect(point)) return kNone;
  const int at = Along(point), length = Length();
  if (at < m_nCell) return kArrow1;
  if (at >= length - m_nCell) return kArrow2;
  const int start = ThumbStart(), thumb = ThumbLength();
  if (thumb > 0 && at >= start && at < start + thumb) return kThumb;
  return kTrack;
}

void CSkinScrollBar::Tell(WORD code, int pos) {
  if (::IsWindow(m_hTarget))
    ::SendMessageW(m_hTarget, m_bVertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
}

void CSkinScrollBar::Step() {
  if (m_pressed == kArrow1) Tell(SB_LINEUP);
  else if (m_pressed == kArrow2) Tell(SB_LINEDOWN);
  else if (m_pressed == kTrack) {
    // Paging stops once the thumb lies under the pointer, since neither test holds then.
    const int start = ThumbStart();
    if (m_nPressAt < start) Tell(SB_PAGEUP);
    else if (m_nPressAt >= start + ThumbLength()) Tell(SB_PAGEDOWN);
  }
}

void CSkinScrollBar::OnLButtonDown(UINT, CPoint point) {
  m_pressed = PartAt(point);
  if (m_pressed == kNone) return;
  SetCapture();
  m_nPressAt = Along(point);
  if (m_pressed == kThumb) {
    // Remembering where the thumb was gripped keeps it from jumping to the pointer on the first
    // move.
    m_nGrab = m_nPressAt - ThumbStart();
  } else {
    Step();
    SetTimer(kRepeatTimer, 300, nullptr);
  }
  Invalidate(FALSE);
}

void CSkinScrollBar::OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }

void CSkinScrollBar::OnMouseMove(UINT flags, CPoint point) {
  if (m_pressed == kThumb && (flags & MK_LBUTTON)) {
    const int free = Length() - 2 * m_nCell - ThumbLength();
    const int span = Range() - static_cast<int>(std::max<UINT>(1, m_info.nPage));
    // This reverses ThumbStart: an offset of 60 out of 150 free pixels with a span of 75 gives 30
    // above nMin.
    const int offset = std::clamp(Along(point) - m_nGrab - m_nCell, 0, std::max(0, free));
    const int pos = free > 0 && span > 0 ? m_info.nMin + static_cast<int>(static_cast<long long>(offset) * span / free)
                                         : m_info.nMin;
    if (pos != m_info.nPos) {
      m_info.nPos = pos;
      Invalidate(FALSE);
    }
    Tell(SB_THUMBTRACK, pos);
    return;
  }
  if (m_pressed != kNone) {
    m_nPressAt = Along(point);
    return;
  }
  const Part hot = PartAt(point);
  // Windows reports the mouse leaving once per request, so tracking is asked for again after
  // OnMouseLeave clears the flag.
  if (!m_bTracking) {
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hWnd, 0};
    m_bTracking = ::TrackMouseEvent(&track);
  }
  if (hot != m_hot) {
    m_hot = hot;
    Invalidate(FALSE);
  }
}

void CSkinScrollBar::OnMouseLeave() {
  m_bTracking = FALSE;
  if (m_hot != kNone && m_pressed == kNone) {
    m_hot = kNone;
    Invalidate(FALSE);
  }
}

void CSkinScrollBar::OnLButtonUp(UINT, CPoint point) {
  if (m_pressed == kNone) return;
  const Part was = m_pressed;
  m_pressed = kNone;
  KillTimer(kRepeatTimer);
  if (GetCapture() == this) ::ReleaseCapture();
  // The final position goes out before SB_ENDSCROLL, with m_pressed already clear, so messages
  // that come back meanwhile find no press in progress.
  if (was == kThumb) Tell(SB_THUMBPOSITION, m_info.nPos);
  Tell(SB_ENDSCROLL);
  m_hot = PartAt(point);
  Invalidate(FALSE);
}

void CSkinScrollBar::OnTimer(UINT_PTR id) {
  if (id != kRepeatTimer) {
    CWnd::OnTimer(id);
    return;
  }
  // Killing the timer first lets the 300 ms initial wait give way to 75 ms repeats, counted from
  // the end of the step.
  KillTimer(kRepeatTimer);
  if (m_pressed == kNone || m_pressed == kThumb) return;
  POINT cursor;
  ::GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  // Away from the pressed part nothing is sent, but the timer goes on, so returning to it resumes
  // the repeat.
  if (PartAt(cursor) == m_pressed) {
    m_nPressAt = Along(cursor);
    Step();
  }
  SetTimer(kRepeatTimer, 75, nullptr);
}

BOOL CSkinScrollBar::OnEraseBkgnd(CDC*) { return TRUE; }

void CSkinScrollBar::DrawCell(HDC dc, HDC skin, int column, int row, const RECT& to, bool ends) {
  const int c = m_nCell, sx = column * c, sy = row * c;
  const int w = to.right - to.left, h = to.bottom - to.top;
  if (w <= 0 || h <= 0) return;
  if (!ends) {
    ::StretchBlt(dc, to.left, to.top, w, h, skin, sx, sy, c, c, SRCCOPY);
    return;
  }
  // A thumb: 3-pixel ends as they are and the middle stretched.
  const int e = 3;
  // With cells of 16 and a 50 pixel thumb, 10 source pixels are stretched over the middle 44.
  if (m_bVertical) {
    ::StretchBlt(dc, to.left, to.top, w, e, skin, sx, sy, c, e, SRCCOPY);
    ::StretchBlt(dc, to.left, to.top + e, w, h - 2 * e, skin, sx, sy + e, c, c - 2 * e, SRCCOPY);
    ::StretchBlt(dc, to.left, to.bottom - e, w, e, skin, sx, sy + c - e, c, e, SRCCOPY);
  } else {
    ::StretchBlt(dc, to.left, to.top, e, h, skin, sx, sy, e, c, SRCCOPY);
    ::StretchBlt(dc, to.left + e, to.top, w - 2 * e, h, skin, sx + e, sy, c - 2 * e, c, SRCCOPY);
    ::StretchBlt(dc, to.right - e, to.top, e, h, skin, sx + c - e, sy, e, c, SRCCOPY);
  }
}

void CSkinScrollBar::OnPaint() {
  CPaintDC paint(this);
  CRect r;
  GetClientRect(&r);
  if (!m_hSkin) {
    skin::Fill(paint.m_hDC, r, RGB(0x78, 0x78, 0x78));
    return;
  }
  HDC skin = ::CreateCompatibleDC(paint.m_hDC);
  HGDIOBJ old = ::SelectObject(skin, m_hSkin);
  // Columns 0 to 3 of the skin serve the vertical bar and 4 to 7 the horizontal one, ordered
  // arrow, arrow, thumb, track.
  const int base = m_bVertical ? 0 : 4, length = Length(), c = m_nCell;
  // Rows are normal, hot and pressed; during a press no other part shows as hot.
  auto row = [&](Part part) { return m_pressed == part ? 2 : (m_hot == part && m_pressed == kNone ? 1 : 0); };
  auto span = [&](int from, int to) {
    return m_bVertical ? RECT{r.left, from, r.right, to} : RECT{from, r.top, to, r.bottom};
  };
  DrawCell(paint.m_hDC, skin, base + 3, row(kTrack), span(c, length - c), false);
  DrawCell(paint.m_hDC, skin, base + 0, row(kArrow1), span(0, c), false);
  DrawCell(paint.m_hDC, skin, base + 1, row(kArrow2), span(length - c, length), false);
  if (const int thumb = ThumbLength(); thumb > 0 && Range() > static_cast<int>(m_info.nPage))
    DrawCell(paint.m_hDC, skin, base + 2, row(kThumb), span(ThumbStart(), ThumbStart() + thumb), true);
  ::SelectObject(skin, old);
  ::DeleteDC(skin);
}
