/*
 * Wraps an existing window in a frame that hides its system scroll bars and shows skinned ones
 * instead. The window is moved into a clipping child of the frame and its window procedure is
 * replaced, so that after a message is handled the frame rereads the scroll state and lays itself
 * out again if a bar appears or vanishes. A map from window to frame links the procedure to its
 * object. Unskin undoes the wrapping, and destroying the window takes the frame with it.
 */
#include <SkinControls/CSkinScrollWnd.h>
#include <SkinControls/SkinPaint.h>

#include <map>

namespace {
// Frames by the window they hold (all on the user-interface thread).
std::map<HWND, CSkinScrollWnd*>& Frames() {
  static std::map<HWND, CSkinScrollWnd*> frames;
  return frames;
}
}  // namespace

BEGIN_MESSAGE_MAP(CSkinScrollWnd, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
END_MESSAGE_MAP()

CSkinScrollWnd::~CSkinScrollWnd() = default;

CSkinScrollWnd* CSkinScrollWnd::FrameOf(HWND window) {
  auto found = Frames().find(window);
  return found == Frames().end() ? nullptr : found->second;
}

CSkinScrollWnd* CSkinScrollWnd::Skin(HWND window, HBITMAP skin) {
  // A window can have one frame at a time; a second call gets nullptr and leaves the first in
  // place.
  if (!::IsWindow(window) || FrameOf(window)) return nullptr;
  skin::RegisterControlClass(L"SkinScrollBarFrame", nullptr);
  auto* frame = new CSkinScrollWnd;
  frame->m_hTarget = window;
  frame->m_hSkin = skin;
  frame->m_dwOldStyle = static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE));
  const bool child = (frame->m_dwOldStyle & WS_CHILD) != 0;
  frame->m_hOldParent = child ? ::GetParent(window) : nullptr;
  RECT place;
  ::GetWindowRect(window, &place);
  // A child is positioned in its parent's coordinates, so the screen rectangle is converted.
  if (frame->m_hOldParent) ::MapWindowPoints(nullptr, frame->m_hOldParent, reinterpret_cast<POINT*>(&place), 2);
  const DWORD visible = frame->m_dwOldStyle & WS_VISIBLE;
  const DWORD style = (child ? WS_CHILD : WS_POPUP) | WS_CLIPCHILDREN | visible;
  const DWORD exStyle = child ? 0 : (WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  // The frame takes over the child's control ID, so the parent finds the frame where the window
  // used to be.
  if (!frame->CreateEx(exStyle, L"SkinScrollBarFrame", L"", style, place.left, place.top, place.right - place.left,
                       place.bottom - place.top, frame->m_hOldParent,
                       child ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(::GetDlgCtrlID(window))) : nullptr)) {
    delete frame;
    return nullptr;
  }
  const int cell = CSkinScrollBar::CellOf(skin);
  frame->m_limit.Create(AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 1, 1), frame,
                        kLimitId);
  frame->m_vert.Create(TRUE, skin, window, CRect(0, 0, cell, cell), frame, kVertId);
  frame->m_horz.Create(FALSE, skin, window, CRect(0, 0, cell, cell), frame, kHorzId);
  // The window becomes a child of the clipping window.
  ::SetWindowLongW(window, GWL_STYLE, static_cast<LONG>((frame->m_dwOldStyle & ~WS_POPUP) | WS_CHILD | WS_VISIBLE));
  ::SetParent(window, frame->m_limit.m_hWnd);
  // The map entry must exist before the procedure is swapped, since TargetProc without a frame
  // passes messages to DefWindowProcW.
  Frames()[window] = frame;
  frame->m_pOldProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSkinScrollWnd::TargetProc)));
  frame->Layout();
  return frame;
}

BOOL CSkinScrollWnd::Unskin(HWND window) {
  CSkinScrollWnd* frame = FrameOf(window);
  if (!frame) return FALSE;
  Frames().erase(window);
  if (::IsWindow(window)) {
    ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frame->m_pOldProc));
    CRect place;
    // The window returns to where the frame is now, not to its place before skinning.
    frame->GetWindowRect(&place);
    if (frame->m_hOldParent) ::MapWindowPoints(nullptr, frame->m_hOldParent, reinterpret_cast<POINT*>(&place), 2);
    const bool shown = frame->IsWindowVisible() != FALSE;
    ::ShowWindow(window, SW_HIDE);
    ::SetParent(window, frame->m_hOldParent);
    ::SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(frame->m_dwOldStyle & ~WS_VISIBLE));
    ::SetWindowPos(window, nullptr, place.left, place.top, place.Width(), place.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : 0));
  }
  // With the target cleared, Layout and PostNcDestroy no longer touch the released window or its
  // map entry.
  frame->m_hTarget = nullptr;
  frame->DestroyWindow();
  return TRUE;
}

void CSkinScrollWnd::PostNcDestroy() {
  if (m_hTarget) Frames().erase(m_hTarget);
  // The frame frees itself as its last act, so it must come from new and no pointer to it may be
  // used after DestroyWindow.
  delete this;
}

LRESULT CALLBACK CSkinScrollWnd::TargetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CSkinScrollWnd* frame = FrameOf(hwnd);
  if (!frame) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
  const WNDPROC old = frame->m_pOldProc;
  if (msg == WM_NCDESTROY) {
    // The window goes: so does its frame, after the window's own last message.
    Frames().erase(hwnd);
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    const LRESULT result = ::CallWindowProcW(old, hwnd, msg, wParam, lParam);
    frame->m_hTarget = nullptr;
    if (::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
    return result;
  }
  const LRESULT result = ::CallWindowProcW(old, hwnd, msg, wParam, lParam);
  // Looked up afresh because the message may have removed the frame.
  if (CSkinScrollWnd* still = FrameOf(hwnd)) still->Update();
  return result;
}

bool CSkinScrollWnd::Shows(HWND window, int bar, SCROLLINFO* info) {
  *info = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  if (!::GetScrollInfo(window, bar, info)) return false;
  // A range of 0 to 99 has 100 positions: a page of 20 needs the bar, a page of 100 does not.
  const int range = info->nMax - info->nMin + 1;
  return info->nPage > 0 ? static_cast<int>(info->nPage) < range : info->nMax > info->nMin;
}

void CSkinScrollWnd::Update() {
  // Layout moves the target, whose messages lead back here through TargetProc; the flag breaks
  // that loop.
  if (m_bUpdating || !::IsWindow(m_hTarget)) return;
  m_bUpdating = true;
  SCROLLINFO v, h;
  const bool showV = Shows(m_hTarget, SB_VERT, &v), showH = Shows(m_hTarget, SB_HORZ, &h);
  m_vert.SetInfo(v);
  m_horz.SetInfo(h);
  if (showV != m_bVert || showH != m_bHorz) Layout();
  m_bUpdating = false;
}

void CSkinScrollWnd::Layout() {
  if (!::IsWindow(m_hWnd) || !::IsWindow(m_hTarget)) return;
  // Update may have set the flag already, so the earlier value is restored at the end instead of
  // false.
  const bool was = m_bUpdating;
  m_bUpdating = true;
  CRect client;
  GetClientRect(&client);
  const int cell = m_vert.Cell(), native = ::GetSystemMetrics(SM_CXVSCROLL);
  // The bars' visibility depends on the window's size, which depends on the bars: settle in two rounds.
  for (int round = 0; round < 2; ++round) {
    SCROLLINFO v, h;
    m_bVert = Shows(m_hTarget, SB_VERT, &v);
    m_bHorz = Shows(m_hTarget, SB_HORZ, &h);
    m_vert.SetInfo(v);
    m_horz.SetInfo(h);
    // The target is made wider than the clipping window by the system bar's size, which pushes its
    // own bar out of sight. With a client width of 300, cells of 16 and a 17 pixel system bar,
    // m_limit is 284 wide and the target 301.
    const int w = client.Width() - (m_bVert ? cell : 0), hgt = client.Height() - (m_bHorz ? cell : 0);
    m_limit.MoveWindow(0, 0, std::max(0, w), std::max(0, hgt));
    ::MoveWindow(m_hTarget, 0, 0, std::max(0, w) + (m_bVert ? native : 0), std::max(0, hgt) + (m_bHorz ? native : 0),
                 TRUE);
  }
  m_vert.MoveWindow(client.Width() - cell, 0, cell, client.Height() - (m_bHorz ? cell : 0));
  m_horz.MoveWindow(0, client.Height() - cell, client.Width() - (m_bVert ? cell : 0), cell);
  m_vert.ShowWindow(m_bVert ? SW_SHOWNA : SW_HIDE);
  m_horz.ShowWindow(m_bHorz ? SW_SHOWNA : SW_HIDE);
  Invalidate();
  m_bUpdating = was;
}

void CSkinScrollWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  Layout();
}

BOOL CSkinScrollWnd::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  const int cell = m_vert.Cell();
  if (m_bVert && m_bHorz && m_hSkin) {
    // The corner where both bars meet.
    HDC skin = ::CreateCompatibleDC(dc->m_hDC);
    HGDIOBJ old = ::SelectObject(skin, m_hSkin);
    ::StretchBlt(dc->m_hDC, r.right - cell, r.bottom - cell, cell, cell, skin, 8 * cell, 0, cell, cell, SRCCOPY);
    ::SelectObject(skin, old);
    ::DeleteDC(skin);
  }
  return TRUE;
}
