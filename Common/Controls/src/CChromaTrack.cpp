/*
 * Maps an integer range onto the path of a square thumb, horizontally or vertically. Position
 * changes arrive by code through SetPos or by mouse through Apply; both update the label and
 * notify the owner. MoveThumb derives the thumb's place from the position, while Apply goes the
 * other way, from the cursor to the position. ThumbSize and Travel supply the geometry for both,
 * measured afresh from the client area.
 */
#include <SkinControls/CChromaTrack.h>
#include <SkinControls/OwnerMessages.h>
#include <SkinControls/SkinPaint.h>

#include <algorithm>

BEGIN_MESSAGE_MAP(CChromaTrack, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BOOL CChromaTrack::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  skin::RegisterControlClass(L"ChromaTrackCtrl", ::GetSysColorBrush(COLOR_BTNFACE));
  skin::RegisterControlClass(L"ChromaTrackThumbCtrl", ::GetSysColorBrush(COLOR_APPWORKSPACE));
  // The system border is dropped and a margin of 2 keeps the thumb off the edge that OnEraseBkgnd
  // draws. This has to precede the ThumbSize call below, which subtracts the margin.
  if (style & WS_BORDER) {
    style &= ~WS_BORDER;
    m_nMargin = 2;
    m_bBordered = TRUE;
  }
  if (!CWnd::Create(L"ChromaTrackCtrl", L"", style, rect, parent, id)) return FALSE;
  const int t = ThumbSize();
  m_wndThumb.Create(L"ChromaTrackThumbCtrl", L"", WS_CHILD | WS_VISIBLE,
                    CRect(m_nMargin, m_nMargin, m_nMargin + t, m_nMargin + t), this, 0);
  MoveThumb();
  return TRUE;
}

LRESULT CChromaTrack::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
  return AdoptParentAndSend(m_hWnd, msg, wParam, lParam);
}

int CChromaTrack::ThumbSize() const {
  CRect r;
  GetClientRect(&r);
  return std::max(0, (Vertical() ? r.Width() : r.Height()) - 2 * m_nMargin);
}

// Pixels the thumb can move. A horizontal 204 x 20 client with margin 2 has a 16-pixel thumb and
// 204 - 4 - 16 = 184 pixels of travel; a client too small for the thumb gives 0.
int CChromaTrack::Travel() const {
  CRect r;
  GetClientRect(&r);
  return std::max(0, (Vertical() ? r.Height() : r.Width()) - 2 * m_nMargin - ThumbSize());
}

void CChromaTrack::MoveThumb() {
  // A size message can arrive before Create has made the thumb.
  if (!::IsWindow(m_wndThumb.m_hWnd)) return;
  const int t = ThumbSize();
  // With 184 pixels of travel, margin 2 and range 0 to 100, position 25 lands at 2 + 184 * 25 /
  // 100 = 48. The product is 64-bit so that a wide range cannot overflow it, and SetRange refuses
  // min >= max because of this division.
  const int along = m_nMargin + static_cast<int>(static_cast<long long>(Travel()) * (m_nPos - m_nMin) / (m_nMax - m_nMin));
  if (Vertical()) m_wndThumb.MoveWindow(m_nMargin, along, t, t);
  else m_wndThumb.MoveWindow(along, m_nMargin, t, t);
}

void CChromaTrack::SetPos(int pos) {
  // Out-of-range values are ignored, not clamped, and an unchanged position sends no message.
  if (pos < m_nMin || pos > m_nMax || pos == m_nPos) return;
  m_nPos = pos;
  UpdateLabelText();
  // The owner hears of the new position before the thumb moves.
  Send(WM_TRACK_POSITION_CHANGED, reinterpret_cast<WPARAM>(this), MAKELPARAM(m_nPos, 1));
  MoveThumb();
}

void CChromaTrack::SetRange(int min, int max) {
  if (min >= max || (min == m_nMin && max == m_nMax)) return;
  m_nMin = min;
  m_nMax = max;
  // A position outside the new range falls back to min, even when it was above max. It then
  // differs from min, so SetPos does not return early and also moves the thumb.
  if (m_nPos < min || m_nPos > max) SetPos(min);
  else MoveThumb();
}

void CChromaTrack::SetLabel(CWnd* label) {
  m_pLabel = label;
  UpdateLabelText();
}

void CChromaTrack::UpdateLabelText() {
  if (!m_pLabel || !::IsWindow(m_pLabel->GetSafeHwnd())) return;
  CString text;
  text.Format(L"%d", m_nPos);
  m_pLabel->SetWindowText(text);
}

BOOL CChromaTrack::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  skin::Fill(dc->m_hDC, r, RGB(0x5A, 0x5A, 0x5A));
  skin::Draw3d(dc->m_hDC, r, RGB(0x0A, 0x0A, 0x0A), RGB(0xC8, 0xC8, 0xC8));
  if (::IsWindow(m_wndThumb.m_hWnd)) m_wndThumb.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  return TRUE;
}

void CChromaTrack::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  MoveThumb();
}

void CChromaTrack::OnDestroy() {
  if (::IsWindow(m_wndThumb.m_hWnd)) m_wndThumb.DestroyWindow();
  CWnd::OnDestroy();
}

void CChromaTrack::Apply(CPoint point) {
  const int travel = Travel();
  // The thumb's leading edge, not its centre, follows the cursor, held within the travel.
  const int d = std::clamp(static_cast<int>(Vertical() ? point.y : point.x) - m_nMargin, 0, travel);
  // Inverse of MoveThumb, rounding down: with travel 184 and range 0 to 100, d = 47 gives 4700 /
  // 184 = 25. The thumb stays at pixel 47 of its travel instead of snapping back to 46. No travel
  // means min.
  m_nPos = travel > 0 ? m_nMin + static_cast<int>(static_cast<long long>(m_nMax - m_nMin) * d / travel) : m_nMin;
  const int t = ThumbSize();
  if (Vertical()) m_wndThumb.MoveWindow(m_nMargin, m_nMargin + d, t, t);
  else m_wndThumb.MoveWindow(m_nMargin + d, m_nMargin, t, t);
  UpdateLabelText();
  Send(WM_TRACK_POSITION_CHANGED, reinterpret_cast<WPARAM>(this), MAKELPARAM(m_nPos, 0));
}

void CChromaTrack::OnLButtonDown(UINT, CPoint point) {
  if (m_bDragging) return;
  // Capture keeps moves and the release coming here when the cursor leaves the track or lies over
  // the thumb.
  SetCapture();
  m_bDragging = TRUE;
  Apply(point);
}

void CChromaTrack::OnMouseMove(UINT flags, CPoint point) {
  if (m_bDragging && (flags & MK_LBUTTON)) Apply(point);
}

void CChromaTrack::OnLButtonUp(UINT, CPoint) {
  if (!m_bDragging) return;
  m_bDragging = FALSE;
  ::ReleaseCapture();
}
