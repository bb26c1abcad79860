/*
 * Turns mouse input over a preview window into camera and animation messages for its owner; the
 * scene itself is not drawn here. A button press starts a drag, each move sends the distance since
 * the previous point, and the release sends the last step and then asks for a key to be stored.
 * Alt switches to scaling the animation, and Ctrl flips between moving and turning the camera,
 * with a timer that later puts the displayed mode back.
 */
#include <SkinControls/CScenePreview.h>
#include <SkinControls/OwnerMessages.h>
#include <SkinControls/SkinPaint.h>

namespace {
constexpr COLORREF kBackground = RGB(0xA9, 0xA9, 0xA9);
WPARAM W(int value) { return static_cast<WPARAM>(static_cast<INT_PTR>(value)); }
}  // namespace

BEGIN_MESSAGE_MAP(CScenePreview, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MBUTTONDOWN()
  ON_WM_MBUTTONUP()
  ON_WM_RBUTTONDOWN()
  ON_WM_RBUTTONUP()
  ON_WM_MOUSEWHEEL()
  ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CScenePreview::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  skin::RegisterControlClass(L"ScenePreviewCtrl", ::CreateSolidBrush(kBackground));
  return CWnd::Create(L"ScenePreviewCtrl", L"", style, rect, parent, id);
}

LRESULT CScenePreview::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
  return AdoptParentAndSend(m_hWnd, msg, wParam, lParam);
}

// Alt held and the swap flag cancel out: with m_bAltSwapped set, scaling is the default and
// holding Alt turns it off.
bool CScenePreview::AltMode() const {
  const bool alt = ::GetKeyState(VK_MENU) < 0;
  return alt != static_cast<bool>(m_bAltSwapped);
}

int CScenePreview::EffectiveMode(UINT flags) {
  const bool ctrl = (flags & MK_CONTROL) != 0;
  // One timer serves a whole Ctrl press, so m_bModeTimer keeps repeated moves from restarting its
  // one second wait.
  if (ctrl && !m_bModeTimer) {
    SetTimer(kModeTimer, 1000, nullptr);
    m_bModeTimer = TRUE;
  }
  return ctrl ? (m_nMode ? 0 : 1) : m_nMode;
}

BOOL CScenePreview::OnEraseBkgnd(CDC* dc) {
  if (!m_bPaintBackground) return TRUE;
  CRect r;
  GetClientRect(&r);
  skin::Fill(dc->m_hDC, r, kBackground);
  skin::Draw3d(dc->m_hDC, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, kBackground, RGB(0x69, 0x69, 0x69));
  return TRUE;
}

void CScenePreview::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (m_bPaintBackground) Invalidate(TRUE);
}

void CScenePreview::StartDrag(CPoint point) {
  m_bDragging = TRUE;
  m_ptLast = point;
}

void CScenePreview::EndDrag(UINT flags, UINT button, CPoint point) {
  if (!m_bDragging) return;
  // The button-up flags no longer contain the released button, so it is put back for Move to
  // recognise the last step.
  Move(flags | button, point);
  m_bDragging = FALSE;
  Send(WM_CAMERA_STORE_KEY, 0, 0);
}

void CScenePreview::OnLButtonDown(UINT, CPoint point) {
  SetFocus();
  SetActiveWindow();
  StartDrag(point);
}
void CScenePreview::OnMButtonDown(UINT, CPoint point) { StartDrag(point); }
void CScenePreview::OnRButtonDown(UINT, CPoint point) { StartDrag(point); }
void CScenePreview::OnLButtonUp(UINT flags, CPoint point) { EndDrag(flags, MK_LBUTTON, point); }
void CScenePreview::OnMButtonUp(UINT flags, CPoint point) { EndDrag(flags, MK_MBUTTON, point); }
void CScenePreview::OnRButtonUp(UINT flags, CPoint point) { EndDrag(flags, MK_RBUTTON, point); }

void CScenePreview::OnMouseMove(UINT flags, CPoint point) {
  if (m_bDragging) Move(flags, point);
}

void CScenePreview::Move(UINT flags, CPoint point) {
  CRect window;
  GetWindowRect(&window);
  const int w = window.Width() > 0 ? window.Width() : 1, h = window.Height() > 0 ? window.Height() : 1;
  const int dx = point.x - m_ptLast.x, dy = point.y - m_ptLast.y;
  if (AltMode()) {
    // Dragging up 20 pixels in a window 300 high sends -20 * -15.0 / 300 * 1000 = 1000.
    Send(WM_ANIMATION_SCALE, 0, static_cast<LPARAM>(static_cast<int>(dy * -15.0 / h * 1000)));
  } else {
    const int mode = EffectiveMode(flags);
    Send(WM_CAMERA_DISPLAY_MODE, 0, mode);
    const bool left = flags & MK_LBUTTON, right = flags & MK_RBUTTON, middle = flags & MK_MBUTTON;
    // No button is down, so the release went elsewhere; the drag ends without storing a key.
    if (!left && !right && !middle) {
      m_bDragging = FALSE;
      return;
    }
    // Multiplying before dividing keeps small moves: 10 pixels up at height 600 gives 3000 / 600 =
    // 5.
    const int turnV = -dy * 300 / h, turnH = -dx * 300 / w;
    if (mode == 0) {
      if (left) Send(WM_CAMERA_MOVE, W(dx), dy);
      if (right) Send(WM_CAMERA_MOVE_VERTICAL, W(dy), 0);
      if (middle) {
        Send(WM_CAMERA_MOVE, W(dx), 0);
        Send(WM_CAMERA_MOVE_VERTICAL, W(dy), 0);
      }
    } else {
      if (left) Send(WM_CAMERA_TURN, W(turnV), turnH);
      if (right) Send(WM_CAMERA_PITCH, W(turnV), 0);
      if (middle) Send(WM_CAMERA_TURN, W(turnV), turnH);
    }
  }
  m_ptLast = point;
}

BOOL CScenePreview::OnMouseWheel(UINT flags, short delta, CPoint) {
  if (AltMode()) {
    Send(WM_ANIMATION_SCALE, 0, static_cast<LPARAM>(static_cast<int>(delta * 0.5 / 120 * 1000)));
    return TRUE;
  }
  const int mode = EffectiveMode(flags);
  Send(WM_CAMERA_DISPLAY_MODE, 0, mode);
  // One wheel notch is 120, which gives a step of 10; a delta under 12 truncates to 0.
  const int step = delta * 10 / 120;
  const bool shift = (flags & MK_SHIFT) != 0;
  if (mode == 0) Send(WM_CAMERA_MOVE, W(shift ? step : 0), shift ? 0 : step);
  else Send(WM_CAMERA_TURN, W(shift ? 0 : step), shift ? step : 0);
  Send(WM_CAMERA_STORE_KEY, 0, 0);
  return TRUE;
}

void CScenePreview::OnTimer(UINT_PTR id) {
  if (id != kModeTimer) {
    CWnd::OnTimer(id);
    return;
  }
  // The timer keeps ticking until both the drag and Ctrl have ended, then clears the flag so that
  // EffectiveMode can start it again.
  if (m_bDragging || ::GetKeyState(VK_CONTROL) < 0) return;
  Send(WM_CAMERA_DISPLAY_MODE, 0, m_nMode);
  KillTimer(kModeTimer);
  m_bModeTimer = FALSE;
}
