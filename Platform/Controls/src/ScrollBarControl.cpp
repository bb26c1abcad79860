/*
 * Implements the scroll bar window class and the scroll functions of the Windows API that work on
 * it. Mouse and key input does not move the position: Tell reports it to the parent as WM_VSCROLL
 * or WM_HSCROLL, and the parent answers by setting a new position through a message or
 * SetScrollInfo. During a thumb drag trackPos_ runs ahead of pos_, and Thumb draws from it. The
 * exported functions serve two kinds of bar, this control for SB_CTL and an InnerScrollBar looked
 * up by window and direction otherwise.
 */
#include "ScrollBarControl.h"

#include <Win32/WinError.h>

#include <algorithm>
#include <string>

#include "ControlPaint.h"
#include "InnerScrollBar.h"

namespace mc::controls {

namespace {
// Least thumb length in pixels, so that it can still be grabbed when the page is tiny beside the
// range.
constexpr int kMinThumb = 8;
}

void ScrollBarControl::Register() {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = Proc;
  wc.cbWndExtra = sizeof(void*);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = WC_SCROLLBARW;
  RegisterClassExW(&wc);
}

// The class name is checked before the window's state is read as a ScrollBarControl, since callers
// may pass any window.
ScrollBarControl* ScrollBarControl::From(HWND hwnd) {
  wchar_t name[32] = {};
  if (!GetClassNameW(hwnd, name, 32) || std::wstring(name) != WC_SCROLLBARW) return nullptr;
  return StateOf<ScrollBarControl>(hwnd);
}

LRESULT CALLBACK ScrollBarControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DispatchToState<ScrollBarControl>(
      hwnd, msg, wParam, lParam, [](HWND h) { return new ScrollBarControl(h); },
      [](ScrollBarControl* self, UINT m, WPARAM w, LPARAM l) { return self->Handle(m, w, l); });
}

bool ScrollBarControl::Vertical() const { return GetWindowLongW(hwnd_, GWL_STYLE) & SBS_VERT; }

// The highest position: the page covers the last ones.
int ScrollBarControl::MaxPos() const {
  // A range of 0 to 99 with a page of 10 ends at 90, where the page shows 90 to 99. A page of 0 or
  // 1 leaves max_ reachable, and the result never drops below min_, which the clamps rely on.
  return std::max(min_, max_ - std::max(0, static_cast<int>(page_) - 1));
}

// Takes only the fields named in fMask and returns the position after clamping, not the previous
// one. The order matters: the page is capped by the new range, and the position is then limited by
// both. With 0 to 99 and a page of 200, the page becomes 100 and the position 0.
int ScrollBarControl::SetInfo(const SCROLLINFO& info, bool redraw) {
  if (info.fMask & SIF_RANGE) {
    min_ = info.nMin;
    max_ = std::max(info.nMin, info.nMax);
  }
  if (info.fMask & SIF_PAGE) page_ = std::min<UINT>(info.nPage, static_cast<UINT>(max_ - min_ + 1));
  if (info.fMask & SIF_POS) pos_ = info.nPos;
  pos_ = std::clamp(pos_, min_, MaxPos());
  if (redraw) InvalidateRect(hwnd_, nullptr, TRUE);
  return pos_;
}

void ScrollBarControl::GetInfo(SCROLLINFO* info) const {
  if (info->fMask & SIF_RANGE) {
    info->nMin = min_;
    info->nMax = max_;
  }
  if (info->fMask & SIF_PAGE) info->nPage = page_;
  if (info->fMask & SIF_POS) info->nPos = pos_;
  // Gives the drag position at full width, while the scroll message carries only 16 bits of it.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = dragging_ ? trackPos_ : pos_;
}

int ScrollBarControl::Arrow() const {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int length = Vertical() ? client.bottom : client.right;
  const int breadth = Vertical() ? client.right : client.bottom;
  // Arrow buttons are square until the bar gets too short, then they share its length. A bar 20
  // long and 16 broad gets two of 10 and no track, so the track length is never negative.
  return std::min(breadth, length / 2);
}

// Places the thumb in client coordinates, sized as the page's share of the range. With a track of
// 200, a range of 0 to 99 and a page of 10, it is 20 long and has 180 to travel; position 45 of 90
// puts it 90 past the arrow.
RECT ScrollBarControl::Thumb() const {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int length = Vertical() ? client.bottom : client.right;
  const int track = length - 2 * Arrow();
  const int range = max_ - min_ + 1;
  // Without a page the thumb is as long as an arrow button.
  int size = page_ ? static_cast<int>(static_cast<long long>(track) * page_ / range) : Arrow();
  // The lower bound is itself limited to the track, because std::clamp needs its bounds in order
  // even on a very short bar.
  size = std::clamp(size, std::min(kMinThumb, track), track);
  const int travel = track - size;
  const int shown = dragging_ ? trackPos_ : pos_;
  const int at = MaxPos() > min_ ? static_cast<int>(static_cast<long long>(shown - min_) * travel / (MaxPos() - min_)) : 0;
  const int start = Arrow() + at;
  return Vertical() ? RECT{0, start, client.right, start + size} : RECT{start, 0, start + size, client.bottom};
}

// The inverse of Thumb: offset is where the thumb's leading edge would lie, and the result is the
// nearest position. In the example at Thumb, an edge 90 past the arrow gives (90 * 90 + 90) / 180,
// which is 45. Offsets beyond the track end up at min_ or MaxPos().
int ScrollBarControl::PosFromOffset(int offset) const {
  RECT client;
  GetClientRect(hwnd_, &client);
  const RECT thumb = Thumb();
  const int size = Vertical() ? thumb.bottom - thumb.top : thumb.right - thumb.left;
  const int travel = (Vertical() ? client.bottom : client.right) - 2 * Arrow() - size;
  if (travel <= 0) return min_;
  const long long value = min_ + (static_cast<long long>(offset - Arrow()) * (MaxPos() - min_) + travel / 2) / travel;
  return static_cast<int>(std::clamp<long long>(value, min_, MaxPos()));
}

void ScrollBarControl::Tell(WORD code, int pos) {
  HWND parent = GetParent(hwnd_);
  if (!parent) return;
  // Only the two thumb codes carry a position, cut to 16 bits; a parent with a larger range can
  // read nTrackPos during the drag.
  const WORD hi = (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? static_cast<WORD>(pos) : 0;
  SendMessageW(parent, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, hi), reinterpret_cast<LPARAM>(hwnd_));
}

LRESULT ScrollBarControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case SBM_SETPOS: {
      const int old = pos_;
      // SetInfo is not used here because this message returns the previous position.
      pos_ = std::clamp(static_cast<int>(wParam), min_, MaxPos());
      if (lParam) InvalidateRect(hwnd_, nullptr, TRUE);
      return old;
    }
    case SBM_GETPOS:
      return pos_;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      SCROLLINFO info{sizeof(info), SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
      const int old = pos_;
      SetInfo(info, msg == SBM_SETRANGEREDRAW);
      return old;
    }
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<int*>(wParam) = min_;
      if (lParam) *reinterpret_cast<int*>(lParam) = max_;
      return 0;
    case SBM_SETSCROLLINFO:
      return lParam ? SetInfo(*reinterpret_cast<const SCROLLINFO*>(lParam), wParam != 0) : pos_;
    case SBM_GETSCROLLINFO:
      if (!lParam) return FALSE;
      GetInfo(reinterpret_cast<SCROLLINFO*>(lParam));
      return TRUE;
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second of two quick clicks arrives as a double click, so it has to count
    // as a press too.
    case WM_LBUTTONDBLCLK: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const int offset = Vertical() ? p.y : p.x;
      RECT client;
      GetClientRect(hwnd_, &client);
      const int length = Vertical() ? client.bottom : client.right;
      const RECT thumb = Thumb();
      const int thumbStart = Vertical() ? thumb.top : thumb.left, thumbEnd = Vertical() ? thumb.bottom : thumb.right;
      // Capture keeps moves and the release coming here when the pointer leaves the bar.
      SetCapture(hwnd_);
      pressed_ = true;
      if (offset < Arrow()) {
        Tell(SB_LINEUP, pos_);
      } else if (offset >= length - Arrow()) {
        Tell(SB_LINEDOWN, pos_);
      } else if (offset < thumbStart) {
        Tell(SB_PAGEUP, pos_);
      } else if (offset >= thumbEnd) {
        Tell(SB_PAGEDOWN, pos_);
      } else {
        dragging_ = true;
        trackPos_ = pos_;
        // Remembers where the thumb was grabbed, so that it does not jump to put its edge under
        // the pointer.
        dragOffset_ = offset - thumbStart;
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (dragging_ && GetCapture() == hwnd_) {
        const int offset = (Vertical() ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam)) - dragOffset_;
        const int pos = PosFromOffset(offset);
        // Several pixels can map to one position, so the parent hears only of real changes.
        if (pos != trackPos_) {
          trackPos_ = pos;
          InvalidateRect(hwnd_, nullptr, TRUE);
          Tell(SB_THUMBTRACK, trackPos_);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (pressed_) {
        // Both values are copied before the capture is released, because ReleaseCapture sends
        // WM_CAPTURECHANGED at once and that handler clears dragging_. Without the copy
        // SB_THUMBPOSITION would never be sent.
        const bool thumb = dragging_;
        const int track = trackPos_;
        pressed_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
        dragging_ = false;
        if (thumb) Tell(SB_THUMBPOSITION, track);
        // Comes last, after any final position, to tell the parent that the scroll is over.
        Tell(SB_ENDSCROLL, pos_);
        InvalidateRect(hwnd_, nullptr, TRUE);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to another window drops the drag, and the thumb goes back to pos_ at
      // the next paint.
      pressed_ = dragging_ = false;
      return 0;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_UP: case VK_LEFT: Tell(SB_LINEUP, pos_); break;
        case VK_DOWN: case VK_RIGHT: Tell(SB_LINEDOWN, pos_); break;
        case VK_PRIOR: Tell(SB_PAGEUP, pos_); break;
        case VK_NEXT: Tell(SB_PAGEDOWN, pos_); break;
        case VK_HOME: Tell(SB_TOP, pos_); break;
        case VK_END: Tell(SB_BOTTOM, pos_); break;
        // Other keys return here, so they send no SB_ENDSCROLL.
        default: return 0;
      }
      Tell(SB_ENDSCROLL, pos_);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = wParam ? reinterpret_cast<HDC>(wParam) : BeginPaint(hwnd_, &ps);
      Paint(dc);
      if (!wParam) EndPaint(hwnd_, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

void ScrollBarControl::Paint(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  // The track in the scroll bar colour (a parent may answer WM_CTLCOLORSCROLLBAR).
  HWND parent = GetParent(hwnd_);
  HBRUSH track = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSCROLLBAR,
                                                                reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(hwnd_)))
                        : nullptr;
  FillRect(dc, &client, track ? track : GetSysColorBrush(COLOR_SCROLLBAR));
  const int arrow = Arrow();
  RECT first = Vertical() ? RECT{0, 0, client.right, arrow} : RECT{0, 0, arrow, client.bottom};
  RECT last = Vertical() ? RECT{0, client.bottom - arrow, client.right, client.bottom}
                         : RECT{client.right - arrow, 0, client.right, client.bottom};
  HBRUSH glyph = GetSysColorBrush(IsWindowEnabled(hwnd_) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  for (int i = 0; i < 2; ++i) {
    RECT r = i == 0 ? first : last;
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (int k = 0; k < 4; ++k) {
      // The rows are 1, 3, 5 and 7 pixels wide for the first arrow and 7, 5, 3 and 1 for the last;
      // a horizontal bar uses columns instead.
      const int d = i == 0 ? k : 3 - k;  // the tip first for the up/left arrow
      RECT row = Vertical() ? RECT{cx - d, cy - 2 + k, cx + d + 1, cy - 1 + k}
                            : RECT{cx - 2 + k, cy - d, cx - 1 + k, cy + d + 1};
      FillRect(dc, &row, glyph);
    }
  }
  // A disabled bar, or one with a single position in its range, shows no thumb.
  if (max_ > min_ && IsWindowEnabled(hwnd_)) {
    RECT thumb = Thumb();
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
}

}  // namespace mc::controls

extern "C" {
using mc::controls::ScrollBarControl;

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  // The error tells the cases apart: ERROR_NOT_SUPPORTED when the window has no such bar,
  // ERROR_INVALID_PARAMETER when only info is null. The 0 returned then can also be a genuine
  // position.
  if (mc::controls::InnerScrollBar* inner = bar == SB_CTL ? nullptr : mc::controls::InnerScrollBar::Find(hwnd, bar)) {
    if (!info) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return inner->SetInfo(*info, redraw != FALSE);
  }
  ScrollBarControl* control = bar == SB_CTL ? ScrollBarControl::From(hwnd) : nullptr;
  if (!control || !info) {
    SetLastError(control ? ERROR_INVALID_PARAMETER : ERROR_NOT_SUPPORTED);
    return 0;
  }
  return control->SetInfo(*info, redraw != FALSE);
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (mc::controls::InnerScrollBar* inner = bar == SB_CTL ? nullptr : mc::controls::InnerScrollBar::Find(hwnd, bar)) {
    if (!info) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    inner->GetInfo(info);
    return TRUE;
  }
  ScrollBarControl* control = bar == SB_CTL ? ScrollBarControl::From(hwnd) : nullptr;
  if (!control || !info) {
    SetLastError(control ? ERROR_INVALID_PARAMETER : ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  control->GetInfo(info);
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO old{sizeof(old), SIF_POS};
  // The old position is read first because SetScrollInfo returns the new one.
  if (!GetScrollInfo(hwnd, bar, &old)) return 0;
  SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &info, redraw);
  return old.nPos;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO info{sizeof(info), SIF_POS};
  return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  SCROLLINFO info{sizeof(info), SIF_RANGE, min, max, 0, 0, 0};
  // Looked up beforehand because the result of SetScrollInfo cannot show failure: 0 is also a
  // valid position.
  const bool served = bar == SB_CTL ? ScrollBarControl::From(hwnd) != nullptr
                                    : mc::controls::InnerScrollBar::Find(hwnd, bar) != nullptr;
  if (!served) return GetScrollInfo(hwnd, bar, &info);  // fails with the reason
  SetScrollInfo(hwnd, bar, &info, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT min, LPINT max) {
  SCROLLINFO info{sizeof(info), SIF_RANGE};
  if (!GetScrollInfo(hwnd, bar, &info)) return FALSE;
  // Either pointer may be null when the caller wants one end only.
  if (min) *min = info.nMin;
  if (max) *max = info.nMax;
  return TRUE;
}
}
