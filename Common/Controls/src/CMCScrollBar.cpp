/*
 * Scrolls the sibling windows of a vertical bar built from two buttons and a thumb. The children
 * send messages for up, down and drag, a press on the track repeats through a timer, and all of
 * these end in ScrollBy, which limits the distance, moves the siblings and places the thumb.
 * SetScrollRange and OnSize recompute page and track length, which ScrollBy and the drag rely on.
 * m_nOffset is the distance scrolled so far, 0 at the top.
 */
#include <SkinControls/CMCScrollBar.h>
#include <SkinControls/OwnerMessages.h>
#include <SkinControls/SkinPaint.h>

#include <algorithm>

BEGIN_MESSAGE_MAP(CMCScrollBar, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_TIMER()
  ON_MESSAGE(WM_SCROLLBAR_UP, &CMCScrollBar::OnScrollUp)
  ON_MESSAGE(WM_SCROLLBAR_DOWN, &CMCScrollBar::OnScrollDown)
  ON_MESSAGE(WM_SCROLLBAR_DRAG, &CMCScrollBar::OnThumbDrag)
END_MESSAGE_MAP()

CMCScrollBar::CMCScrollBar() : m_btnUp(0), m_btnDown(1) { m_thumb.m_pBar = this; }

BOOL CMCScrollBar::Create(LPCTSTR className, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  skin::RegisterControlClass(className, ::GetSysColorBrush(COLOR_BTNFACE));
  if (!CWnd::Create(className, L"", style, rect, parent, id)) return FALSE;
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  const DWORD kind = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;
  // The buttons are squares as wide as the bar, and the thumb starts right below the upper one.
  m_btnUp.Create(L"", kind, CRect(0, 0, w, w), this, kUpId);
  m_btnDown.Create(L"", kind, CRect(0, h - w, w, h), this, kDownId);
  m_thumb.Create(L"", kind, CRect(0, w, w, 2 * w), this, kThumbId);
  m_nMin = m_nMax = 0;
  return TRUE;
}

int CMCScrollBar::TrackTop() const {
  CRect up;
  m_btnUp.GetWindowRect(&up);
  return up.Height();
}

void CMCScrollBar::SetScrollRange(int min, int max) {
  m_nMin = min;
  m_nMax = max;
  CRect client, up, down;
  GetClientRect(&client);
  m_btnUp.GetWindowRect(&up);
  m_btnDown.GetWindowRect(&down);
  m_nPage = client.Height();
  m_nTrackLength = client.Height() - up.Height() - down.Height();
  // A page of 200 in a content of 800 on a track of 160 gives a thumb of 200 / 800 * 160 + 2 = 42
  // pixels.
  const int content = Content();
  // An empty range or a bar shorter than its buttons leaves a thumb of the whole track.
  const int thumb = content > 0 && m_nTrackLength > 0
                        ? static_cast<int>(static_cast<double>(m_nPage) / content * m_nTrackLength) + 2
                        : std::max(0, m_nTrackLength);
  CRect at;
  m_thumb.GetWindowRect(&at);
  ScreenToClient(&at);
  int top = at.top;
  const int downTop = client.Height() - down.Height();
  if (top + thumb > downTop) top = downTop - thumb;
  // This limit comes second so that a thumb too long for the track stays below the upper button.
  if (top < up.Height()) top = up.Height();
  m_thumb.MoveWindow(0, top, client.Width(), thumb);
  if (m_nPage >= content) {
    // Everything fits, so the content goes back to the top before the bar is hidden or left
    // standing.
    ScrollBy(m_nOffset);
    ShowWindow(m_bKeepVisible ? SW_SHOW : SW_HIDE);
  } else {
    ShowWindow(SW_SHOW);
  }
}

// A positive dy moves the content down, towards its start, and lowers m_nOffset. With content 800,
// page 200 and offset 580, a dy of -50 would pass the end and is cut to -20, which leaves the
// offset at 600. The second limit stops at offset 0 and wins if the content is shorter than the
// page.
void CMCScrollBar::ScrollBy(int dy) {
  if (dy == 0) return;
  const int content = Content();
  if (content < m_nPage + m_nOffset - dy) dy = m_nPage + m_nOffset - content;
  if (m_nOffset - dy < 0) dy = m_nOffset;
  if (dy == 0) return;
  if (CWnd* parent = GetParent()) {
    // The bar is a child of the same parent and must not scroll itself.
    for (HWND child = ::GetWindow(parent->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
      if (child != m_hWnd) ::ScrollWindow(child, 0, dy, nullptr, nullptr);
  }
  m_nOffset -= dy;
  CRect at;
  m_thumb.GetWindowRect(&at);
  ScreenToClient(&at);
  const int top = content > 0 ? TrackTop() + static_cast<int>(static_cast<double>(m_nTrackLength) / content * m_nOffset)
                              : TrackTop();
  m_thumb.MoveWindow(at.left, top, at.Width(), at.Height());
}

// Divides by Content(), so the caller has to make sure that it is above 0, as OnSize does.
void CMCScrollBar::PlaceThumb(int height) {
  CRect client;
  GetClientRect(&client);
  const int top = TrackTop() + static_cast<int>(static_cast<double>(m_nTrackLength) / Content() * m_nOffset);
  m_thumb.MoveWindow(0, top, client.Width(), height);
}

void CMCScrollBar::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // The first size message comes from inside Create, before the thumb exists.
  if (type == SIZE_MINIMIZED || !::IsWindow(m_thumb.m_hWnd)) return;
  m_nPage = cy;
  if (Content() < m_nPage) {
    ScrollBy(m_nOffset);
    ShowWindow(m_bKeepVisible ? SW_SHOW : SW_HIDE);
  } else {
    ShowWindow(SW_SHOW);
  }
  CRect up;
  m_btnUp.GetWindowRect(&up);
  // The lower button is given a fixed height of 18 at the end of this method, so the track is
  // reckoned with that and not with its present height.
  m_nTrackLength = cy - up.Height() - 18;
  if (IsWindowVisible() && Content() > 0 && m_nTrackLength > 0) {
    const double perPixel = static_cast<double>(m_nTrackLength) / Content();
    const int height = static_cast<int>(perPixel * m_nPage);
    PlaceThumb(height);
    // After the window has grown, the thumb can reach past the track. The content is scrolled back
    // until it fits; ScrollBy lowers a positive offset by at least 1 here, so the loop ends at 0
    // at the latest.
    for (;;) {
      CRect at;
      m_thumb.GetWindowRect(&at);
      ScreenToClient(&at);
      if (at.bottom <= TrackTop() + m_nTrackLength || m_nOffset <= 0) break;
      ScrollBy(1);
    }
  }
  m_btnDown.MoveWindow(0, cy - 18, cx, 18);
}

BOOL CMCScrollBar::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  skin::Fill(dc->m_hDC, r, RGB(0x78, 0x78, 0x78));
  skin::Frame(dc->m_hDC, r, RGB(0, 0, 0));
  skin::Draw3d(dc->m_hDC, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, RGB(0x78, 0x78, 0x78),
               RGB(0xB2, 0xB2, 0xB2));
  return TRUE;
}

void CMCScrollBar::OnLButtonDown(UINT, CPoint) {
  SetActiveWindow();
  SetFocus();
  m_bRepeating = TRUE;
  TrackStep();
  // TrackStep has just started the same timer with 75 ms. Setting it again replaces that with a
  // longer wait before the repeat begins.
  if (m_bRepeating) SetTimer(kTrackTimer, 300, nullptr);
}

void CMCScrollBar::OnLButtonDblClk(UINT, CPoint) {}

void CMCScrollBar::OnLButtonUp(UINT, CPoint) {
  m_bRepeating = FALSE;
  KillTimer(kTrackTimer);
}

// Moves one step towards the cursor and arms the next. The repeat ends when the button is
// released, the cursor leaves the bar or the thumb has reached it.
void CMCScrollBar::TrackStep() {
  POINT cursor;
  ::GetCursorPos(&cursor);
  CRect bar, thumb;
  GetWindowRect(&bar);
  m_thumb.GetWindowRect(&thumb);
  if (!m_bRepeating || !bar.PtInRect(cursor) || thumb.PtInRect(cursor) || m_nTrackLength <= 0) {
    KillTimer(kTrackTimer);
    m_bRepeating = FALSE;
    return;
  }
  // With m_nMax 800, a track of 160 and a thumb of 42 pixels, a step is 5 * 42 = 210.
  const int amount = static_cast<int>(static_cast<double>(m_nMax) / m_nTrackLength * thumb.Height());
  ScrollBy(cursor.y < (thumb.top + thumb.bottom) / 2 ? amount : -amount);
  SetTimer(kTrackTimer, 75, nullptr);
}

void CMCScrollBar::OnTimer(UINT_PTR id) {
  if (id == kTrackTimer) TrackStep();
  else CWnd::OnTimer(id);
}

LRESULT CMCScrollBar::OnScrollUp(WPARAM, LPARAM) {
  ScrollBy(kStep);
  return 0;
}

LRESULT CMCScrollBar::OnScrollDown(WPARAM, LPARAM) {
  ScrollBy(-kStep);
  return 0;
}

LRESULT CMCScrollBar::OnThumbDrag(WPARAM, LPARAM lParam) {
  if (!IsWindowVisible() || m_nPage == 0) return 0;
  m_nDragDelta = static_cast<int>(lParam);
  // ScrollBy subtracts its argument, so the current offset cancels out and the target depends on
  // the anchor and the drag distance alone. With content 800, page 200, anchor 100 and a delta of
  // -10, the first call scrolls by -40 to offset 140; the same message again yields 0.
  ScrollBy(static_cast<int>(Content() * (static_cast<double>(m_nDragDelta) / m_nPage)) + m_nOffset - m_nDragAnchor);
  return 0;
}
