/*
 * Lets the user mark a stretch of a timeline with two sliders. The points are kept as times, and
 * XToTime and TimeToX convert between them and pixels across the client width. Clicks and drags
 * end in MoveSlider, which stores the point, moves the slider window, updates its label and
 * notifies through Send. Setting a duration shows the sliders; setting it back to 0 hides them and
 * empties their labels.
 */
#include <SkinControls/CTrimControl.h>
#include <SkinControls/OwnerMessages.h>
#include <SkinControls/SkinPaint.h>

#include <algorithm>

BEGIN_MESSAGE_MAP(CTrimControl, TBaseControl<CStatic>)
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_ENABLE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void CTrimControl::PreSubclassWindow() {
  TBaseControl<CStatic>::PreSubclassWindow();
  ModifyStyle(WS_BORDER | SS_SUNKEN, SS_OWNERDRAW | SS_NOTIFY);
  CRect client;
  GetClientRect(&client);
  const DWORD style = WS_CHILD | (m_llDuration ? WS_VISIBLE : 0);
  // The back pointers are set before the slider windows exist, because a slider's mouse handler
  // reaches DragSlider through them.
  m_inSlider.m_pTrim = this;
  m_outSlider.m_pTrim = this;
  m_inSlider.Create(style, CRect(-2, 0, 2, client.Height()), this, RGB(1, 1, 1), TRUE);
  m_outSlider.Create(style, CRect(-2, 0, 2, client.Height()), this, RGB(1, 1, 1), FALSE);
  // While both points are 0 MoveSlider refuses both calls, as neither point may reach the other,
  // and the sliders stay where they were created.
  MoveSlider(XToTime(0), 0, &m_inSlider);
  MoveSlider(XToTime(0), 0, &m_outSlider);
}

// Returns -1 when there is no duration or the time is negative. The product is formed in 64 bits
// before dividing: width 200, duration 1000 and time 250 give 50.
int CTrimControl::TimeToX(__int64 time) const {
  if (m_llDuration <= 0 || time < 0) return -1;
  CRect r;
  GetClientRect(&r);
  return r.left + static_cast<int>(static_cast<__int64>(r.Width()) * time / m_llDuration);
}

// Rounds down, so a round trip can lose a pixel: with width 300 and duration 1000, x 1 gives time
// 3, which TimeToX turns back into 0. The right edge and beyond give the exact duration.
__int64 CTrimControl::XToTime(int x) const {
  CRect r;
  GetClientRect(&r);
  if (x >= r.Width()) return m_llDuration;
  if (x <= r.left) return 0;
  if (m_llDuration && r.Width() > 0) return static_cast<__int64>(x - r.left) * m_llDuration / r.Width();
  return 0;
}

// Takes x as well as the time so that the slider lands on the given pixel without that rounding. A
// time that would make the points meet or cross is dropped with no move and no notification.
void CTrimControl::MoveSlider(__int64 time, int x, CTrimSlider* slider) {
  if (!slider || !::IsWindow(slider->m_hWnd)) return;
  const bool in = slider == &m_inSlider;
  if (in ? time >= m_llTrimOut : time <= m_llTrimIn) return;
  __int64& point = in ? m_llTrimIn : m_llTrimOut;
  point = time;
  CRect old;
  slider->GetWindowRect(&old);
  ScreenToClient(&old);
  CRect client;
  slider->GetClientRect(&client);
  slider->MoveWindow(x - client.Width() / 2, old.top, old.Width(), old.Height());
  slider->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  CRect mine;
  GetClientRect(&mine);
  const CRect stretch(std::min<int>(x, old.left), mine.top, std::max<int>(x, old.right), mine.bottom);
  InvalidateRect(&stretch, FALSE);
  UpdateSliderText(slider, point);
  // wParam is 1 for the in point and 0 for the out point; lParam carries the address of the stored
  // time, not its value.
  Send(WM_TRIM_POINT_CHANGED, in ? 1 : 0, reinterpret_cast<LPARAM>(&point));
}

void CTrimControl::DragSlider(CTrimSlider* slider, POINT cursor) {
  CRect r;
  slider->GetWindowRect(&r);
  ScreenToClient(&r);
  r.OffsetRect(cursor.x - slider->m_ptLastCursor.x, 0);
  int centre = (r.left + r.right) / 2;
  CRect client;
  GetClientRect(&client);
  // Past an edge the centre is pinned and the stored cursor is kept. With centre 5 and stored x
  // 100, a cursor at 90 pins the slider to 0, and it leaves the edge only once the cursor passes
  // 100.
  if (centre > 0 && centre < client.Width()) slider->m_ptLastCursor = cursor;
  else centre = centre <= 0 ? 0 : client.Width();
  MoveSlider(XToTime(centre), centre, slider);
}

void CTrimControl::SetDuration(__int64 duration) {
  if (duration == m_llDuration) return;
  const __int64 previous = m_llDuration;
  m_llDuration = duration;
  // Shrinking pulls the out point in, while growing leaves it alone. With in 600 and out 900, a
  // new duration of 500 sets out to 500 and in to 0. The points are assigned directly because
  // MoveSlider would refuse 500 while in is still 600.
  if (duration < m_llTrimOut || m_llTrimOut == 0) {
    m_llTrimOut = duration;
    Reposition(m_outSlider, duration);
    if (m_llTrimIn >= m_llTrimOut) {
      m_llTrimIn = 0;
      Reposition(m_inSlider, 0);
    }
  }
  if (duration != 0) {
    if (previous == 0) {
      if (::IsWindow(m_inSlider.m_hWnd)) m_inSlider.ShowWindow(SW_SHOW);
      if (::IsWindow(m_outSlider.m_hWnd)) m_outSlider.ShowWindow(SW_SHOW);
    }
    // The same time falls on another x once the duration changes, so both sliders are placed
    // again.
    Reposition(m_outSlider, m_llTrimOut);
    Reposition(m_inSlider, m_llTrimIn);
    if (::IsWindow(m_hWnd)) {
      CRect client;
      GetClientRect(&client);
      const CRect stretch(std::max(0, TimeToX(m_llTrimIn) - 2), 0, TimeToX(m_llTrimOut) + 3, client.bottom);
      InvalidateRect(&stretch, FALSE);
    }
  } else {
    for (CTrimSlider* slider : {&m_inSlider, &m_outSlider}) {
      if (slider->m_pLabel && ::IsWindow(slider->m_pLabel->GetSafeHwnd())) slider->m_pLabel->SetWindowText(L"");
      if (::IsWindow(slider->m_hWnd)) slider->ShowWindow(SW_HIDE);
    }
    if (::IsWindow(m_hWnd)) Invalidate(FALSE);
  }
}

void CTrimControl::SetTrimIn(__int64 pos) {
  if (pos < 0 || pos == m_llTrimIn || pos >= m_llTrimOut) return;
  Reposition(m_inSlider, pos);
}

// Unlike the in point, the out point may equal the duration. Values outside the limits are ignored
// silently.
void CTrimControl::SetTrimOut(__int64 pos) {
  if (pos < 0 || pos == m_llTrimOut || pos > m_llDuration || pos <= m_llTrimIn) return;
  Reposition(m_outSlider, pos);
}

void CTrimControl::SetFlags(DWORD flags) {
  if (flags == m_dwFlags) return;
  m_dwFlags = flags;
  UpdateSliderText(&m_inSlider, m_llTrimIn);
  UpdateSliderText(&m_outSlider, m_llTrimOut);
}

// With kShowFrames set, time 1000000 at frame duration 400000 shows 2; otherwise 25000000 shows
// 2.5. A frame duration of 0 takes the second form, which also avoids dividing by it.
void CTrimControl::UpdateSliderText(CTrimSlider* slider, __int64 pos) {
  if (!slider->m_pLabel || !::IsWindow(slider->m_pLabel->GetSafeHwnd())) return;
  CString text;
  if (m_llDuration == 0) text = L"";
  else if ((m_dwFlags & kShowFrames) && m_llFrameDuration > 0) text.Format(L"%d", static_cast<int>(pos / m_llFrameDuration));
  else text.Format(L"%.1f", static_cast<double>(pos) / 10000000.0);
  slider->m_pLabel->SetWindowText(text);
}

void CTrimControl::DrawItem(LPDRAWITEMSTRUCT item) {
  CRect client;
  GetClientRect(&client);
  Gdiplus::Graphics g(item->hDC);
  Gdiplus::SolidBrush back(Gdiplus::Color(0xFF5A5A5A));
  g.FillRectangle(&back, client.left, client.top, client.Width(), client.Height());
  if (m_llDuration <= 0) return;
  const Gdiplus::Rect stretch(TimeToX(m_llTrimIn) + 1, client.top + 2, TimeToX(m_llTrimOut) - 1 - (TimeToX(m_llTrimIn) + 1),
                              client.Height() - 5);
  if (stretch.Width <= 0 || stretch.Height <= 0) return;
  // The fill below covers the whole client area, so this clip is what limits the gradient to the
  // space between the sliders.
  g.SetClip(stretch);
  Gdiplus::LinearGradientBrush gradient(Gdiplus::Point(0, stretch.Y), Gdiplus::Point(0, stretch.Y + stretch.Height),
                                        Gdiplus::Color(0xFF7B7B7B), Gdiplus::Color(0xFF1E1E1E));
  g.FillRectangle(&gradient, client.left, client.top, client.Width(), client.Height());
}

// DrawItem paints the full background, so erasing first would only add flicker.
BOOL CTrimControl::OnEraseBkgnd(CDC*) { return TRUE; }

void CTrimControl::OnSize(UINT type, int cx, int cy) {
  TBaseControl<CStatic>::OnSize(type, cx, cy);
  Reposition(m_inSlider, m_llTrimIn);
  Reposition(m_outSlider, m_llTrimOut);
}

void CTrimControl::OnEnable(BOOL enable) {
  for (CTrimSlider* slider : {&m_inSlider, &m_outSlider}) {
    if (!::IsWindow(slider->m_hWnd)) continue;
    slider->EnableWindow(enable);
    slider->Invalidate();
  }
}

void CTrimControl::OnLButtonDown(UINT flags, CPoint point) {
  const __int64 t = XToTime(point.x);
  // Between the points the nearer one is chosen and a tie goes to out: with in 200 and out 800,
  // time 450 picks in and 500 picks out.
  CTrimSlider* chosen;
  if (t < m_llTrimIn) chosen = &m_inSlider;
  else if (t > m_llTrimOut) chosen = &m_outSlider;
  else chosen = (t - m_llTrimIn < m_llTrimOut - t) ? &m_inSlider : &m_outSlider;
  MoveSlider(t, point.x, chosen);
  if (!::IsWindow(chosen->m_hWnd)) return;
  // Mapped after the move, because the slider converts the point back to screen coordinates from
  // its new position. The forwarded press lets the same click carry on as a drag.
  MapWindowPoints(chosen, &point, 1);
  chosen->SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void CTrimControl::OnLButtonUp(UINT, CPoint) {}
