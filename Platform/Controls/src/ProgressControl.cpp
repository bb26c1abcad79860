/*
 * Runs a progress bar window: messages change the range, position, step or colours, and Paint
 * turns them into a filled share of the client area. Proc hands each message to the
 * ProgressControl kept for the window, and Handle does the work. The messages that move the bar go
 * through SetPos, which holds the position inside the range and asks for a repaint on a change.
 * Nothing is drawn outside WM_PAINT, so a handler that alters the look must invalidate the window.
 */
#include "ProgressControl.h"

#include <algorithm>

#include "ControlPaint.h"

namespace mc::controls {

void ProgressControl::Register() {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = Proc;
  wc.cbWndExtra = sizeof(void*);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = PROGRESS_CLASSW;
  RegisterClassExW(&wc);
}

LRESULT CALLBACK ProgressControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DispatchToState<ProgressControl>(
      hwnd, msg, wParam, lParam, [](HWND h) { return new ProgressControl(h); },
      [](ProgressControl* self, UINT m, WPARAM w, LPARAM l) { return self->Handle(m, w, l); });
}

// The position stays inside the range; the previous one is returned.
int ProgressControl::SetPos(int pos) {
  const int old = pos_;
  // The bounds are put in order first because the range may run backwards: with low_ 100 and high_
  // 0 the clamp still works from 0 to 100.
  pos = std::clamp(pos, std::min(low_, high_), std::max(low_, high_));
  if (pos != pos_) {
    pos_ = pos;
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
  return old;
}

LRESULT ProgressControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      const LRESULT old = MAKELRESULT(static_cast<WORD>(low_), static_cast<WORD>(high_));
      if (msg == PBM_SETRANGE) {
        low_ = LOWORD(lParam);
        high_ = HIWORD(lParam);
      } else {
        low_ = static_cast<int>(wParam);
        high_ = static_cast<int>(lParam);
      }
      SetPos(pos_);
      // SetPos repaints only when the position changes, but an unchanged position fills a
      // different share of a new range, so the repaint is asked for here as well.
      InvalidateRect(hwnd_, nullptr, FALSE);
      return old;
    }
    case PBM_GETRANGE:
      if (lParam) {
        auto* range = reinterpret_cast<PBRANGE*>(lParam);
        range->iLow = low_;
        range->iHigh = high_;
      }
      return wParam ? low_ : high_;
    case PBM_SETPOS:
      return SetPos(static_cast<int>(wParam));
    case PBM_GETPOS:
      return pos_;
    case PBM_DELTAPOS:
      // Unlike PBM_STEPIT this stops at the ends: SetPos clamps the sum, and a negative delta
      // moves back.
      return SetPos(pos_ + static_cast<int>(wParam));
    case PBM_SETSTEP: {
      const int old = step_;
      step_ = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      // Stepping past the end wraps to the start, as on Windows.
      const int old = pos_;
      int next = pos_ + step_;
      // With a range of 0 to 100, position 95 and step 10 give 105, which becomes 5. A step of -10
      // from 3 gives -7, which becomes 93.
      if (next > high_) next = low_ + (next - high_);
      if (next < low_) next = high_ - (low_ - next);
      SetPos(next);
      return old;
    }
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR: {
      COLORREF& color = msg == PBM_SETBARCOLOR ? bar_ : background_;
      const COLORREF old = color;
      color = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd_, nullptr, FALSE);
      return old;
    }
    case WM_ERASEBKGND:
      // Paint covers the whole client area, so erasing first would only add flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A device context passed in wParam is drawn into directly; BeginPaint and EndPaint are then
      // both skipped.
      HDC dc = wParam ? reinterpret_cast<HDC>(wParam) : BeginPaint(hwnd_, &ps);
      Paint(dc);
      if (!wParam) EndPaint(hwnd_, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

void ProgressControl::Paint(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  RECT inside = client;
  DrawEdge(dc, &inside, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  // A null brush marks the default colour. System colour brushes must not be deleted, so only a
  // brush created here is freed.
  HBRUSH back = background_ == CLR_DEFAULT ? nullptr : CreateSolidBrush(background_);
  FillRect(dc, &inside, back ? back : GetSysColorBrush(COLOR_BTNFACE));
  if (back) DeleteObject(back);
  InflateRect(&inside, -1, -1);
  // An empty range would divide by zero below.
  if (high_ == low_ || IsRectEmpty(&inside)) return;

  const bool vertical = GetWindowLongW(hwnd_, GWL_STYLE) & PBS_VERTICAL;
  const int length = vertical ? inside.bottom - inside.top : inside.right - inside.left;
  // The product is taken in 64 bits so that a wide range does not overflow: position 30 of 0 to
  // 100 over 200 pixels gives 60.
  const int done = static_cast<int>(static_cast<long long>(pos_ - low_) * length / (high_ - low_));
  HBRUSH barBrush = bar_ == CLR_DEFAULT ? nullptr : CreateSolidBrush(bar_);
  HBRUSH fill = barBrush ? barBrush : GetSysColorBrush(COLOR_HIGHLIGHT);
  if (GetWindowLongW(hwnd_, GWL_STYLE) & PBS_SMOOTH) {
    RECT bar = inside;
    if (vertical)
      bar.top = bar.bottom - done;
    else
      bar.right = bar.left + done;
    FillRect(dc, &bar, fill);
  } else {
    // Blocks two thirds as wide as the bar is high, two pixels apart.
    const int thickness = vertical ? inside.right - inside.left : inside.bottom - inside.top;
    const int block = std::max(2, thickness * 2 / 3);
    for (int at = 0; at < done; at += block + 2) {
      // A block that starts before done is drawn whole and cut only at the end of the bar. With
      // blocks of 8 pixels, done at 61 draws a seventh block from 60 to 68.
      const int size = std::min(block, length - at);
      RECT r = vertical ? RECT{inside.left, inside.bottom - at - size, inside.right, inside.bottom - at}
                        : RECT{inside.left + at, inside.top, inside.left + at + size, inside.bottom};
      FillRect(dc, &r, fill);
    }
  }
  if (barBrush) DeleteObject(barBrush);
}

}  // namespace mc::controls
