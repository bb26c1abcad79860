/*
 * Runs a slider that turns mouse and key input into a position and reports it to the parent. User
 * input goes through SetPos, which clamps and invalidates, and then through Scroll, so a parent
 * that asks for the position while handling the scroll message gets the new one. Positions and
 * ranges set by message change the same fields but send no scroll code. Channel is the base of all
 * geometry: Thumb, PosFromPoint and the tics work from it, and it is computed from the current
 * client size each time. Paint lets the parent step in before and after the parts through
 * CustomDraw.
 */
#include "TrackBarControl.h"

#include <algorithm>

#include "ControlPaint.h"

namespace mc::controls {

namespace {
// Odd sizes give the thumb a true middle pixel: 5 pixels on each side along the channel and 10 on
// each side across it.
constexpr int kThumbLength = 11;  // along the channel
constexpr int kThumbBreadth = 21;
constexpr int kChannelInset = 8;
}  // namespace

void TrackBarControl::Register() {
  WNDCLASSEXW wc{sizeof(wc)};
  // The channel and thumb depend on the client size, so a resize in either direction must repaint
  // the whole window.
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = Proc;
  wc.cbWndExtra = sizeof(void*);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = TRACKBAR_CLASSW;
  RegisterClassExW(&wc);
}

LRESULT CALLBACK TrackBarControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DispatchToState<TrackBarControl>(
      hwnd, msg, wParam, lParam, [](HWND h) { return new TrackBarControl(h); },
      [](TrackBarControl* self, UINT m, WPARAM w, LPARAM l) { return self->Handle(m, w, l); });
}

bool TrackBarControl::Vertical() const { return GetWindowLongW(hwnd_, GWL_STYLE) & TBS_VERT; }

// Gives a strip 4 pixels thick. Its middle is at most 12 pixels from the top (left) edge, which
// leaves room for tics beyond the thumb. A horizontal client of 200 by 30 gives middle = min(15,
// 12) = 12 and the channel {8, 10, 192, 14}.
RECT TrackBarControl::Channel() const {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int breadth = Vertical() ? client.right - client.left : client.bottom - client.top;
  const int middle = std::min(breadth / 2, kThumbBreadth / 2 + 2);
  if (Vertical())
    return RECT{client.left + middle - 2, client.top + kChannelInset, client.left + middle + 2,
                client.bottom - kChannelInset};
  return RECT{client.left + kChannelInset, client.top + middle - 2, client.right - kChannelInset,
              client.top + middle + 2};
}

RECT TrackBarControl::Thumb() const {
  const RECT channel = Channel();
  // The thumb stays inside the channel, so its start can travel only the channel length less its
  // own. For a 184 pixel channel that is 173.
  const int span = (Vertical() ? channel.bottom - channel.top : channel.right - channel.left) - kThumbLength;
  // The product is taken in 64 bits because a wide range times the span can exceed an int.
  // Position 50 of 0 to 100 over a span of 173 gives 86. An empty range puts the thumb at the
  // start and avoids dividing by zero.
  const int at = max_ > min_ ? static_cast<int>(static_cast<long long>(pos_ - min_) * span / (max_ - min_)) : 0;
  if (Vertical()) {
    const int mid = (channel.left + channel.right) / 2;
    return RECT{mid - kThumbBreadth / 2, channel.top + at, mid + kThumbBreadth / 2 + 1, channel.top + at + kThumbLength};
  }
  const int mid = (channel.top + channel.bottom) / 2;
  return RECT{channel.left + at, mid - kThumbBreadth / 2, channel.left + at + kThumbLength, mid + kThumbBreadth / 2 + 1};
}

// The inverse of Thumb, used while dragging. Adding half the span rounds to the nearest position:
// with range 0 to 100 and span 173, offset 86 gives (8600 + 86) / 173 = 50. A pointer beyond
// either end is clamped to the range.
int TrackBarControl::PosFromPoint(POINT p) const {
  const RECT channel = Channel();
  const int span = (Vertical() ? channel.bottom - channel.top : channel.right - channel.left) - kThumbLength;
  const int offset = (Vertical() ? p.y - channel.top : p.x - channel.left) - dragOffset_;
  // A window too small for the thumb to travel has no usable scale, and the division below would
  // fail at zero.
  if (span <= 0) return min_;
  const long long value = min_ + (static_cast<long long>(offset) * (max_ - min_) + span / 2) / span;
  return static_cast<int>(std::clamp<long long>(value, min_, max_));
}

void TrackBarControl::SetPos(int pos) {
  // The inner max keeps the clamp bounds in order while the maximum lies below the minimum; a
  // range of 10 to 5 gives 10.
  pos = std::clamp(pos, min_, std::max(min_, max_));
  if (pos == pos_) return;
  pos_ = pos;
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void TrackBarControl::Scroll(WORD code, int pos) {
  HWND parent = GetParent(hwnd_);
  if (!parent) return;
  // Only the low 16 bits of the position fit here, so 70000 would arrive as 4464. A parent with a
  // wider range reads TBM_GETPOS instead.
  const WORD hi = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<WORD>(pos) : 0;
  SendMessageW(parent, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, hi), reinterpret_cast<LPARAM>(hwnd_));
}

LRESULT TrackBarControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETDLGCODE:
      // Without this a dialog would use the arrow keys to move the focus and they would never
      // reach WM_KEYDOWN below.
      return DLGC_WANTARROWS;
    case TBM_GETPOS:
      return pos_;
    case TBM_GETRANGEMIN:
      return min_;
    case TBM_GETRANGEMAX:
      return max_;
    case TBM_SETPOS:
      SetPos(static_cast<int>(lParam));
      return 0;
    case TBM_SETRANGE:
      // The cast to short keeps the sign, so a word of 0xFFF6 is read as -10.
      min_ = static_cast<short>(LOWORD(lParam));
      max_ = static_cast<short>(HIWORD(lParam));
      SetPos(pos_);
      // SetPos repaints only when the position changes, but a new range moves the thumb and tics
      // even when it does not.
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
      (msg == TBM_SETRANGEMIN ? min_ : max_) = static_cast<int>(lParam);
      SetPos(pos_);
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case TBM_SETTICFREQ:
      // At least 1, since the tic loop in Paint steps by this value and would never end on zero.
      ticFrequency_ = std::max(1, static_cast<int>(wParam));
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case TBM_SETPAGESIZE:
    case TBM_SETLINESIZE: {
      // A reference picks the field, so one path serves both messages and returns the former size.
      int& size = msg == TBM_SETPAGESIZE ? page_ : line_;
      const int old = size;
      size = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETPAGESIZE:
      return page_;
    case TBM_GETLINESIZE:
      return line_;
    case TBM_GETTHUMBRECT:
    case TBM_GETCHANNELRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = msg == TBM_GETTHUMBRECT ? Thumb() : Channel();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      focused_ = msg == WM_SETFOCUS;
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd_);
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const RECT thumb = Thumb();
      // The capture keeps moves and the release coming here when the pointer leaves the window.
      SetCapture(hwnd_);
      if (PtInRect(&thumb, p)) {
        dragging_ = true;
        // Remembers where the thumb was gripped. PosFromPoint subtracts it, so the thumb does not
        // jump to put its edge under the pointer.
        dragOffset_ = Vertical() ? p.y - thumb.top : p.x - thumb.left;
      } else {
        // A press beside the thumb moves by a page towards the press.
        paging_ = true;
        const bool before = Vertical() ? p.y < thumb.top : p.x < thumb.left;
        SetPos(pos_ + (before ? -page_ : page_));
        // The parent is told even when the position was already at the end and did not move.
        Scroll(before ? TB_PAGEUP : TB_PAGEDOWN, pos_);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (dragging_ && GetCapture() == hwnd_) {
        const int pos = PosFromPoint(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // Many pointer moves map to the same position; the parent hears only about real changes.
        if (pos != pos_) {
          SetPos(pos);
          Scroll(TB_THUMBTRACK, pos_);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (dragging_ || paging_) {
        // Copied before the flags are cleared, since only a drag reports a final thumb position,
        // while both kinds of press report the end of tracking.
        const bool thumb = dragging_;
        // Cleared before the release because ReleaseCapture sends WM_CAPTURECHANGED straight away,
        // which comes back into Handle.
        dragging_ = paging_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
        if (thumb) Scroll(TB_THUMBPOSITION, pos_);
        Scroll(TB_ENDTRACK, pos_);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture ends the drag or press; the position stays where the last move left it.
      dragging_ = paging_ = false;
      return 0;
    case WM_KEYDOWN: {
      WORD code;
      int target;
      switch (wParam) {
        // Left and up both lower the value, whatever the orientation. SetPos clamps the target
        // below, so no case checks the range itself.
        case VK_LEFT: case VK_UP: code = TB_LINEUP; target = pos_ - line_; break;
        case VK_RIGHT: case VK_DOWN: code = TB_LINEDOWN; target = pos_ + line_; break;
        case VK_PRIOR: code = TB_PAGEUP; target = pos_ - page_; break;
        case VK_NEXT: code = TB_PAGEDOWN; target = pos_ + page_; break;
        case VK_HOME: code = TB_TOP; target = min_; break;
        case VK_END: code = TB_BOTTOM; target = max_; break;
        default: return 0;
      }
      SetPos(target);
      Scroll(code, pos_);
      return 0;
    }
    case WM_KEYUP:
      switch (wParam) {
        case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
        case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
          // Releasing a key that moves the thumb closes the tracking, as a mouse release does.
          // Other keys sent no code when pressed and send none here.
          Scroll(TB_ENDTRACK, pos_);
          break;
        default:
          break;
      }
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

// Sends one drawing stage to the parent and returns its answer, which Paint tests for the CDRF
// bits. With no parent the default drawing applies.
DWORD TrackBarControl::CustomDraw(DWORD stage, HDC dc, RECT rc, DWORD_PTR item) {
  HWND parent = GetParent(hwnd_);
  if (!parent) return CDRF_DODEFAULT;
  NMCUSTOMDRAW cd{};
  cd.hdr.hwndFrom = hwnd_;
  cd.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
  cd.hdr.code = NM_CUSTOMDRAW;
  cd.dwDrawStage = stage;
  cd.hdc = dc;
  cd.rc = rc;
  cd.dwItemSpec = item;
  cd.uItemState = (focused_ ? CDIS_FOCUS : 0) | (dragging_ && item == TBCD_THUMB ? CDIS_SELECTED : 0) |
                  (IsWindowEnabled(hwnd_) ? 0 : CDIS_DISABLED);
  return static_cast<DWORD>(SendMessageW(parent, WM_NOTIFY, cd.hdr.idFrom, reinterpret_cast<LPARAM>(&cd)));
}

void TrackBarControl::Paint(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int saved = SaveDC(dc);
  FillRect(dc, &client, ControlBrush(hwnd_, dc, WM_CTLCOLORSTATIC));
  const DWORD whole = CustomDraw(CDDS_PREPAINT, dc, client, 0);
  // The parts are offered to the parent one by one only if its answer to the first stage asks for
  // that.
  const bool items = whole & CDRF_NOTIFYITEMDRAW;
  const DWORD style = GetWindowLongW(hwnd_, GWL_STYLE);
  // Wraps one part: ask the parent, draw unless told to skip, then notify again if asked. The
  // rectangle goes to the draw step by value, so the post-paint stage still gets the full one
  // after the thumb has shrunk its copy.
  auto part = [&](DWORD_PTR which, RECT r, auto draw) {
    const DWORD answer = items ? CustomDraw(CDDS_ITEMPREPAINT, dc, r, which) : CDRF_DODEFAULT;
    if (!(answer & CDRF_SKIPDEFAULT)) draw(r);
    if (answer & CDRF_NOTIFYPOSTPAINT) CustomDraw(CDDS_ITEMPOSTPAINT, dc, r, which);
  };
  const RECT channel = Channel();
  const RECT thumb = Thumb();
  if (!(style & TBS_NOTICKS)) {
    // Tics along the bottom (right) edge, one per frequency step and one at each end.
    RECT tics = Vertical() ? RECT{thumb.right + 2, channel.top, thumb.right + 6, channel.bottom}
                           : RECT{channel.left, thumb.bottom + 2, channel.right, thumb.bottom + 6};
    part(TBCD_TICS, tics, [&](RECT r) {
      if (max_ <= min_) return;
      const int span = (Vertical() ? channel.bottom - channel.top : channel.right - channel.left) - kThumbLength;
      // Without TBS_AUTOTICKS the step is the whole range, which gives just the two ends. With it,
      // range 0 to 100 and frequency 25 give tics at 0, 25, 50, 75 and 100.
      for (int v = min_; v <= max_; v += (style & TBS_AUTOTICKS) ? ticFrequency_ : (max_ - min_)) {
        // Uses the scale of Thumb plus half a thumb length, so a tic lines up with the middle of
        // the thumb at that value: 86 + 5 = 91 for position 50 over a span of 173.
        const int at = static_cast<int>(static_cast<long long>(v - min_) * span / (max_ - min_)) + kThumbLength / 2;
        RECT tic = Vertical() ? RECT{r.left, channel.top + at, r.left + 4, channel.top + at + 1}
                              : RECT{channel.left + at, r.top, channel.left + at + 1, r.top + 4};
        FillRect(dc, &tic, GetSysColorBrush(COLOR_BTNTEXT));
        if (max_ - min_ == 0) break;
      }
    });
  }
  part(TBCD_CHANNEL, channel, [&](RECT r) { DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE); });
  if (!(style & TBS_NOTHUMB))
    part(TBCD_THUMB, thumb, [&](RECT r) {
      // BF_ADJUST shrinks r to the inside of the raised edge, so the lighter fill during a drag
      // leaves the edge visible.
      DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
      if (dragging_) FillRect(dc, &r, GetSysColorBrush(COLOR_3DLIGHT));
    });
  if (focused_) {
    RECT focus = client;
    DrawFocusRect(dc, &focus);
  }
  if (whole & CDRF_NOTIFYPOSTPAINT) CustomDraw(CDDS_POSTPAINT, dc, client, 0);
  RestoreDC(dc, saved);
}

}  // namespace mc::controls
